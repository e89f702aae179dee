#include "protocol/IdMessageClient.h"

#include <unistd.h>

#include <ostream>
#include <streambuf>

#include "platform/ByteText.h"
#include "platform/Files.h"
#include "protocol/IdGlobal.h"
#include "protocol/IdMessage.h"
#include "protocol/IdMessageDecoder.h"

namespace {

// A stream buffer without a buffer of its own: whatever is written goes
// straight to Derived::Put(bytes, count).
template <class Derived>
class PutBuf : public std::streambuf {
protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        static_cast<Derived*>(this)->Put(s, static_cast<std::size_t>(n));
        return n;
    }
    int_type overflow(int_type ch) override
    {
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            const char c = traits_type::to_char_type(ch);
            static_cast<Derived*>(this)->Put(&c, 1);
        }
        return traits_type::not_eof(ch);
    }
};

// The decoded text of a text part, cut into lines as it arrives: a line
// ends at CR LF, at a CR alone or at an LF alone, a last line without a line
// end still counts, and the text ends at its first NUL byte. The lines go
// straight into the part's line list, so the text is held once.
class TextPartBuf : public PutBuf<TextPartBuf> {
public:
    TIdLineList Take()
    {
        lines_.CloseLine();
        return std::move(lines_);
    }

private:
    friend class PutBuf<TextPartBuf>;
    void Put(const char* s, std::size_t n)
    {
        const char* end = s + n;
        while (s < end && !ended_) {
            if (pendingCr_) {
                pendingCr_ = false;
                if (*s == '\n') {
                    ++s;
                    continue;
                }
            }
            const char* p = s;
            while (p < end && *p != '\r' && *p != '\n' && *p != '\0')
                ++p;
            lines_.ExtendLine(s, static_cast<std::size_t>(p - s));
            if (p == end)
                break;
            if (*p == '\0') {
                ended_ = true;
                break;
            }
            if (lines_.LineOpen())
                lines_.CloseLine();
            else
                lines_.push_back(std::string_view());
            pendingCr_ = *p == '\r';
            s = p + 1;
        }
    }

    TIdLineList lines_;
    bool pendingCr_ = false;
    bool ended_ = false;
};

// The decoded bytes of an attachment: held in memory up to a bound, and
// past it written to a new temporary file through the one descriptor that
// created it.
class AttachmentBuf : public PutBuf<AttachmentBuf> {
public:
    static constexpr std::size_t kHeldAtMost = std::size_t(1) << 20;
    static constexpr std::size_t kWriteAtOnce = std::size_t(1) << 16;

    ~AttachmentBuf() override { Discard(); }

    // Ends the writing: true when the bytes are in the file (path), false
    // when they are still held (bytes). Raises when the file failed.
    bool Finish(std::string& path, std::string& bytes)
    {
        if (fd_ < 0) {
            if (failed_)
                throw EIdException("Stream write error");
            bytes = std::move(held_);
            return false;
        }
        Flush();
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            failed_ = true;
        if (failed_) {
            ::unlink(path_.c_str());
            throw EIdException("Stream write error");
        }
        path = std::move(path_);
        return true;
    }
    // Nothing will own a half-decoded file: it goes at once.
    void Discard()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
            ::unlink(path_.c_str());
        }
    }

private:
    friend class PutBuf<AttachmentBuf>;
    void Put(const char* s, std::size_t n)
    {
        if (failed_)
            return;
        if (fd_ < 0 && held_.size() + n > kHeldAtMost) {
            // The temporary file's failure to open passes on as it comes.
            fd_ = plat::OpenNewTempFile(path_, "Wdk");
        }
        held_.append(s, n);
        if (fd_ >= 0 && held_.size() >= kWriteAtOnce)
            Flush();
    }
    void Flush()
    {
        if (!held_.empty() && !plat::WriteAllTo(fd_, held_.data(), held_.size()))
            failed_ = true;
        held_.clear();
    }

    std::string held_;   // the bytes, or those not yet written to the file
    std::string path_;
    int fd_ = -1;
    bool failed_ = false;
};

bool StartsWithDoubleDot(std::string_view line)
{
    return line.size() >= 2 && line[0] == '.' && line[1] == '.';
}

} // namespace

TIdMessageClient::TIdMessageClient() = default;
TIdMessageClient::~TIdMessageClient() = default;

std::string_view TIdMessageClient::ReadMessageLine()
{
    std::string_view line = ReceiveLineView();
    if (line.size() == 1 && line[0] == '.')
        endRead_ = true;
    return line;
}

void TIdMessageClient::SkipToMessageEnd()
{
    if (endRead_ || Broken())
        return;
    try {
        while (ReadMessageLine() != ".") {
        }
    } catch (...) {
        // The transport failed on the way; it has closed the connection.
    }
}

std::string TIdMessageClient::ReadHeaderBlock(TIdMessage& message, const std::string& terminator)
{
    FireWorkBegin();
    std::string ended;
    try {
        std::size_t kept = 0;
        for (;;) {
            std::string_view line = ReadMessageLine();
            if (line == terminator || (terminator.empty() && line == ".")) {
                ended.assign(line);
                break;
            }
            if (headerBound_ > 0 && !headerCut_) {
                kept += line.size() + 2;
                headerCut_ = kept > headerBound_ || LineCut();
            }
            if (!line.empty() && !headerCut_)
                message.RawHeaders.Add(std::string(line));
        }
        HeaderLinesRead(ended);
        message.ParseHeaderFields();
    } catch (...) {
        FireWorkEnd();
        throw;
    }
    FireWorkEnd();
    return ended;
}

std::unique_ptr<TIdMessageDecoder> TIdMessageClient::FindPartDecoder(TIdMessage& message, std::string_view line)
{
    for (const auto& entry : TIdMessageDecoderList::Instance().Entries())
        if (auto d = entry.Info->DetectPartStart(message, line))
            return d;
    return nullptr;
}

void TIdMessageClient::ReadBodyBlock(TIdMessage& message, const std::string& delimiter)
{
    if (message.NoDecode) {
        for (;;) {
            std::string_view line = ReceiveLineView();
            if (line == delimiter)
                break;
            if (StartsWithDoubleDot(line))
                line.remove_prefix(1);
            message.Body.push_back(line);
        }
        if (delimiter == ".")
            endRead_ = true;
        return;
    }
    FireWorkBegin();
    try {
        bool endFlag = false;
        for (;;) {
            std::string_view line = ReadMessageLine();
            if (line == delimiter)
                break;
            std::unique_ptr<TIdMessageDecoder> d = FindPartDecoder(message, line);
            if (!d) {
                if (StartsWithDoubleDot(line))
                    line.remove_prefix(1);
                message.Body.push_back(line);
            }
            while (d) {
                d->SourceStream = std::make_unique<TIdTCPStream>(*this, &endRead_);
                d->ReadPartHeader();
                switch (d->PartKind) {
                case UnknownPart:
                    throw EIdException("Unknown Message Part Type.");
                case TextPart:
                    d = StoreTextPart(message, std::move(d), endFlag);
                    break;
                case FilePart:
                    d = StoreAttachment(message, std::move(d), endFlag);
                    break;
                }
            }
            if (endFlag)
                break;
        }
    } catch (...) {
        FireWorkEnd();
        throw;
    }
    FireWorkEnd();
}

std::unique_ptr<TIdMessageDecoder> TIdMessageClient::StoreTextPart(TIdMessage& message,
                                                                   std::unique_ptr<TIdMessageDecoder> d,
                                                                   bool& endFlag)
{
    TextPartBuf text;
    std::unique_ptr<TIdMessageDecoder> next;
    {
        std::ostream out(&text);
        out.exceptions(std::ios::badbit);
        next = d->ReadPartBody(out, endFlag);
    }
    auto* part = new TIdText(&message.PartList);
    part->SetContentType(d->PartHeaderValue("Content-Type"));
    part->SetContentTransfer(d->PartHeaderValue("Content-Transfer-Encoding"));
    part->TextLines = text.Take();
    return next;
}

std::unique_ptr<TIdMessageDecoder> TIdMessageClient::StoreAttachment(TIdMessage& message,
                                                                     std::unique_ptr<TIdMessageDecoder> d,
                                                                     bool& endFlag)
{
    AttachmentBuf file;
    std::unique_ptr<TIdMessageDecoder> next;
    {
        std::ostream out(&file);
        // A failure of the file reaches the reader's caller, not just a flag.
        out.exceptions(std::ios::badbit);
        next = d->ReadPartBody(out, endFlag);
    }
    std::string path, bytes;
    const bool inFile = file.Finish(path, bytes);
    auto* part = new TIdAttachment(&message.PartList, std::string());
    part->SetContentType(d->PartHeaderValue("Content-Type"));
    part->SetContentTransfer(d->PartHeaderValue("Content-Transfer-Encoding"));
    part->StorePartDisposition(d->PartHeaderValue("Content-Disposition"));
    part->AttachName = d->DecodedName;
    if (inFile)
        part->SavedPath = std::move(path);
    else
        part->SavedPath.Hold(std::move(bytes));
    part->OwnsSavedFile = true;
    return next;
}
