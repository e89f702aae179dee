/*
 * Keeps records of one fixed size in a plain file, record i starting at byte i * recordSize_. All
 * open methods end in OpenWith; reads and writes then use absolute offsets, so the descriptor's
 * own offset plays no part. position_ is the cursor they share: ReadNext moves it on, and a
 * successful write sets it behind the last record written. The two functions at the end pack text
 * into length-prefixed fields.
 */
#include "engine/RecordFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Files.h"

RecordFile::RecordFile(std::size_t recordSize) : recordSize_(recordSize) {}

RecordFile::~RecordFile() { Close(); }

// The old file is closed first, so a failed open leaves the object closed. Refusing a record size
// of 0 here also protects the division in Count.
bool RecordFile::OpenWith(const std::string& path, int flags)
{
    Close();
    if (path.empty() || recordSize_ == 0) {
        errno = ENOENT;
        return false;
    }
    // Record files live in the program folder: a link there is not followed
    // by a writer, and a FIFO or a folder is no record file to anyone.
    const bool writing = (flags & O_ACCMODE) != O_RDONLY;
    // Of flags, only the access mode and O_TRUNC have an effect here.
    int fd = writing ? plat::OpenOwnFile(path, O_RDWR, (flags & O_TRUNC) != 0) : plat::OpenRegularFile(path);
    if (fd < 0)
        return false;
    fd_ = fd;
    position_ = 0;
    return true;
}

bool RecordFile::Create(const std::string& path) { return OpenWith(path, O_RDWR | O_CREAT | O_TRUNC); }

// Unlike Create it keeps the records already there; CutAfter can drop those left over after
// rewriting.
bool RecordFile::OpenRewrite(const std::string& path) { return OpenWith(path, O_RDWR | O_CREAT); }

bool RecordFile::OpenRead(const std::string& path)
{
    if (path.empty())
        return false;
    return OpenWith(plat::ResolveCaseInsensitive(path), O_RDONLY);
}

bool RecordFile::OpenAppend(const std::string& path)
{
    if (path.empty())
        return false;
    // Nothing moves to the end: the cursor starts at 0, and Append finds the end through Count.
    return OpenWith(plat::ResolveCaseInsensitive(path), O_RDWR | O_CREAT);
}

void RecordFile::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    position_ = 0;
}

std::size_t RecordFile::Count() const
{
    if (fd_ < 0)
        return 0;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || st.st_size < 0)
        return 0;
    // An incomplete last record is not counted. With records of 100 bytes, a file of 250 holds 2,
    // and the next Append starts at byte 200, over the remnant.
    return static_cast<std::size_t>(st.st_size) / recordSize_;
}

bool RecordFile::Read(std::size_t index, void* buf) const
{
    if (fd_ < 0 || index >= Count())
        return false;
    auto* p = static_cast<char*>(buf);
    std::size_t done = 0;
    off_t offset = static_cast<off_t>(index * recordSize_);
    // pread may deliver less than asked. An end of file inside the record is a failure, and buf
    // may then be partly filled.
    while (done < recordSize_) {
        ssize_t n = ::pread(fd_, p + done, recordSize_ - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool RecordFile::ReadNext(void* buf)
{
    if (!Read(position_, buf))
        return false;
    // Moved only after a full read, so a failed call can be repeated for the same record.
    ++position_;
    return true;
}

bool RecordFile::Write(std::size_t index, const void* buf)
{
    // An index equal to Count adds a record; a larger one would leave a gap.
    if (fd_ < 0 || index > Count())
        return false;
    const auto* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    off_t offset = static_cast<off_t>(index * recordSize_);
    while (done < recordSize_) {
        ssize_t n = ::pwrite(fd_, p + done, recordSize_ - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A pwrite that returns 0 sets no errno, so one is supplied for the caller.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    position_ = index + 1;
    return true;
}

bool RecordFile::Append(const void* buf) { return Write(Count(), buf); }

bool RecordFile::AppendMany(const void* buf, std::size_t count) { return WriteMany(Count(), buf, count); }

// Writes the records as one run of bytes. After a failure some may already be in the file, and
// position_ is unchanged.
bool RecordFile::WriteMany(std::size_t first, const void* buf, std::size_t count)
{
    if (fd_ < 0 || first > Count())
        return false;
    const auto* p = static_cast<const char*>(buf);
    const std::size_t size = count * recordSize_;
    std::size_t done = 0;
    off_t offset = static_cast<off_t>(first * recordSize_);
    while (done < size) {
        ssize_t n = ::pwrite(fd_, p + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    position_ = first + count;
    return true;
}

// A count above the present one lengthens the file with zero bytes. position_ is not adjusted.
bool RecordFile::CutAfter(std::size_t count)
{
    if (fd_ < 0)
        return false;
    int r;
    do {
        r = ::ftruncate(fd_, static_cast<off_t>(count * recordSize_));
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

// The field takes capacity + 1 bytes, and capacity must not exceed 255, the most its length byte
// can hold. With capacity 4, "abcdef" is stored as 4, a, b, c, d. Clearing first leaves nothing of
// an older, longer text.
void PutShortField(char* field, std::size_t capacity, const std::string& text)
{
    std::size_t n = text.size() < capacity ? text.size() : capacity;
    std::memset(field, 0, capacity + 1);
    field[0] = static_cast<char>(static_cast<unsigned char>(n));
    std::memcpy(field + 1, text.data(), n);
}

std::string GetShortField(const char* field, std::size_t capacity)
{
    std::size_t n = static_cast<unsigned char>(field[0]);
    // A stored length beyond the capacity is cut, so reading stays inside the field.
    if (n > capacity)
        n = capacity;
    return std::string(field + 1, n);
}
