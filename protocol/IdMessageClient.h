#pragma once
// The base of the mail clients: reads a downloaded message, as a POP3
// server sends it after TOP or RETR, into the message model. The header
// block goes to the raw header lines and the parsed fields; the body to
// plain body lines or, through the part decoders, to text parts and
// attachments in temporary files.
#include <memory>
#include <string>
#include <string_view>

#include "protocol/IdTCPConnection.h"

class TIdMessage;
class TIdMessageDecoder;

class TIdMessageClient : public TIdTCPClient {
public:
    TIdMessageClient();
    ~TIdMessageClient() override;

    // Reads header lines up to the terminator line (or "." under the empty
    // terminator) and parses them; returns the line that ended the block.
    virtual std::string ReadHeaderBlock(TIdMessage& message, const std::string& terminator);
    // Reads the body up to the delimiter line, or until a part decoder has
    // met the end line ".".
    virtual void ReadBodyBlock(TIdMessage& message, const std::string& delimiter);

    // A new decoder when the body line starts a part, else none.
    static std::unique_ptr<TIdMessageDecoder> FindPartDecoder(TIdMessage& message, std::string_view line);

    // True once the message's end line "." has been read.
    bool MessageEndRead() const { return endRead_; }
    // True when the last message was not kept whole: a line of it was longer
    // than its bound, or its header block was, and the rest of the header
    // was read through and left out.
    bool MessageCut() const { return headerCut_ || LinesCut(); }

protected:
    // Starts a new message: the end line has not been read yet. With a
    // bound, no line and no header block keeps more bytes than that (line
    // ends counted for the block); what passes it is read through, so that
    // the next reply is still read as the next command's.
    void BeginMessage(std::size_t bound = 0)
    {
        endRead_ = false;
        headerCut_ = false;
        headerBound_ = bound;
        CutLongLines(bound);
    }
    // A new download starts: nothing of the last message's cut stays.
    void ForgetMessageCut()
    {
        headerCut_ = false;
        CutLongLines(0);
    }
    // The message is over: lines are read under the line limit again.
    void EndMessage()
    {
        headerBound_ = 0;
        cutLinesAt_ = 0;
    }
    // After a failure inside a message whose end line has not come yet and
    // whose connection is still in step, reads on to the end line so that
    // the next reply is read as the next command's. Never raises.
    void SkipToMessageEnd();
    // One line of the message, noting its end line; valid until the next
    // read.
    std::string_view ReadMessageLine();
    // Called once the header's lines are in, before they are parsed, with
    // the line that ended them.
    virtual void HeaderLinesRead(const std::string& /*endLine*/) {}

private:
    std::unique_ptr<TIdMessageDecoder> StoreTextPart(TIdMessage& message, std::unique_ptr<TIdMessageDecoder> d,
                                                     bool& endFlag);
    std::unique_ptr<TIdMessageDecoder> StoreAttachment(TIdMessage& message, std::unique_ptr<TIdMessageDecoder> d,
                                                       bool& endFlag);
    bool endRead_ = false;
    std::size_t headerBound_ = 0;
    bool headerCut_ = false;
};
