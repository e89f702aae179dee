#pragma once
// A file of fixed-size records with no header: record i starts at byte
// i * record size, the record count is the file size divided by the record
// size, and a short last piece is ignored (and overwritten by the next
// append). Every record file of the program (mail lists, per-account result
// files, IP-range tables) goes through this one class. Writers never follow
// a link in the file's place (a link there is replaced by a file of our own),
// readers take regular files only and never wait on a FIFO. Every operation
// that returns false leaves the cause in errno.
#include <cstddef>
#include <string>

class RecordFile {
public:
    explicit RecordFile(std::size_t recordSize);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Creates the file empty, replacing an existing one (written with the
    // spelling given). False when it cannot be created.
    bool Create(const std::string& path);
    // Opens the file to write its records again from the first (created
    // with the spelling given when missing) without emptying it first;
    // CutAfter then drops what is left of the old records. ext4 writes a
    // file that was emptied and filled again out to disk when it is closed.
    bool OpenRewrite(const std::string& path);
    // Opens an existing file for reading only; the name is found in any
    // letter case. False when it is missing or cannot be opened.
    bool OpenRead(const std::string& path);
    // Opens an existing file for reading and writing, or creates it when it
    // is missing (found in any letter case, created with the spelling given).
    bool OpenAppend(const std::string& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    std::size_t RecordSize() const { return recordSize_; }
    // Whole records in the file now (0 when not open).
    std::size_t Count() const;

    // Reads record index into buf (RecordSize() bytes). False when the
    // record does not exist or the read fails.
    bool Read(std::size_t index, void* buf) const;
    // Reads the record at the current position and moves past it.
    bool ReadNext(void* buf);
    // Writes record index (RecordSize() bytes); index Count() extends the
    // file by one record.
    bool Write(std::size_t index, const void* buf);
    // Writes one record after the last whole record.
    bool Append(const void* buf);
    // Writes count records (count * RecordSize() bytes) from record index
    // on (at most Count()), in one go. False when they could not all be
    // written; the bytes written before the failure stay.
    bool WriteMany(std::size_t index, const void* buf, std::size_t count);
    // WriteMany after the last whole record.
    bool AppendMany(const void* buf, std::size_t count);
    // Ends the file after count records.
    bool CutAfter(std::size_t count);

    // Position for ReadNext, as a record index.
    std::size_t Position() const { return position_; }
    void Seek(std::size_t index) { position_ = index; }

private:
    bool OpenWith(const std::string& path, int flags);

    std::size_t recordSize_;
    int fd_ = -1;
    std::size_t position_ = 0;
};

// A short text field of a record: a length byte followed by capacity bytes.
// Text beyond the capacity is cut; unused bytes are zeros. A length byte
// larger than the capacity reads as the capacity.
void PutShortField(char* field, std::size_t capacity, const std::string& text);
std::string GetShortField(const char* field, std::size_t capacity);
