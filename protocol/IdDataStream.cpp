/*
 * Turns written bytes into dot-stuffed CR LF lines and passes them to the send function in blocks:
 * overflow and xsputn feed Put, EndLine flushes once chunk_ bytes are held, and Finish must come
 * last to send the remainder.
 */
#include "protocol/IdDataStream.h"

TIdDataStreamBuf::TIdDataStreamBuf(SendFn send, std::size_t chunk) : send_(std::move(send)), chunk_(chunk) {}

void TIdDataStreamBuf::EndLine()
{
    out_.append("\r\n");
    atLineStart_ = true;
    lineOpen_ = false;
    ++lines_;
    if (out_.size() >= chunk_)
        Flush();
}

void TIdDataStreamBuf::Put(char c)
{
    // A CR is held until the next byte shows whether an LF belongs to it, even when the two arrive
    // in separate writes.
    if (pendingCr_) {
        pendingCr_ = false;
        EndLine();
        if (c == '\n')
            return;  // CR LF: one line end
    }
    if (c == '\r') {
        pendingCr_ = true;
        return;
    }
    if (c == '\n') {
        EndLine();
        return;
    }
    if (atLineStart_ && c == '.')
        out_.push_back('.');
    atLineStart_ = false;
    lineOpen_ = true;
    out_.push_back(c);
}

std::streambuf::int_type TIdDataStreamBuf::overflow(int_type ch)
{
    if (!traits_type::eq_int_type(ch, traits_type::eof()))
        Put(traits_type::to_char_type(ch));
    return traits_type::not_eof(ch);
}

std::streamsize TIdDataStreamBuf::xsputn(const char* s, std::streamsize n)
{
    for (std::streamsize i = 0; i < n; ++i)
        Put(s[i]);
    return n;
}

int TIdDataStreamBuf::sync()
{
    // Held bytes wait for a full block or Finish, so flushing the stream sends nothing.
    return 0;
}

void TIdDataStreamBuf::Flush()
{
    if (out_.empty())
        return;
    std::string bytes;
    bytes.swap(out_);
    send_(bytes);
}

void TIdDataStreamBuf::Finish()
{
    if (pendingCr_) {
        pendingCr_ = false;
        EndLine();
    }
    if (lineOpen_)
        EndLine();
    Flush();
}
