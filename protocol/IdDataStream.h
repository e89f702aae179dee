#pragma once
// The byte stream of one message between the SMTP DATA command and the
// end-of-data line. Every line the writer produces (header lines, body
// lines, encoded part lines) passes through here, and here alone the
// transparency rule of SMTP is applied: a line that begins with "." gets one
// more "." in front, once. CR, LF and CR LF inside the text all end a line
// and go out as CR LF, so no text can form a line of its own that was not
// stuffed (bare CR and LF are not allowed in SMTP data anyway).
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

class TIdDataStreamBuf : public std::streambuf {
public:
    using SendFn = std::function<void(std::string_view bytes)>;
    explicit TIdDataStreamBuf(SendFn send, std::size_t chunk = 16384);

    // Ends an unfinished last line with CR LF and sends everything held.
    void Finish();
    // Lines completed so far.
    std::size_t LineCount() const { return lines_; }

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    void Put(char c);
    void EndLine();
    void Flush();

    SendFn send_;
    std::size_t chunk_;
    std::string out_;        // stuffed bytes waiting to be sent
    bool atLineStart_ = true;
    bool pendingCr_ = false;
    bool lineOpen_ = false;  // bytes of the current line have been taken
    std::size_t lines_ = 0;
};

class TIdDataStream : public std::ostream {
public:
    explicit TIdDataStream(TIdDataStreamBuf::SendFn send) : std::ostream(nullptr), buf_(std::move(send))
    {
        rdbuf(&buf_);
        // A failure of the connection must reach the caller, not just set a
        // flag on the stream.
        exceptions(std::ios::badbit);
    }
    // One line and its CR LF.
    void Line(std::string_view text)
    {
        write(text.data(), static_cast<std::streamsize>(text.size()));
        write("\r\n", 2);
    }
    void Finish()
    {
        flush();
        buf_.Finish();
    }
    std::size_t LineCount() const { return buf_.LineCount(); }

private:
    TIdDataStreamBuf buf_;
};
