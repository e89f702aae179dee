#pragma once
// Writes a message as the lines of an Internet message (RFC 5322, MIME RFC
// 2045-2046): the header block from the message model, an empty line and the
// body with its text parts and attachments. Every line goes through one
// TIdDataStream, which applies the SMTP dot-stuffing once for all of them.
#include <functional>
#include <string>

#include "protocol/IdCoderHeader.h"
#include "protocol/IdDataStream.h"

class TIdMessage;
class TIdTCPConnection;
class TIdText;

// The fixed boundaries of the parts this writer produces.
extern const char* const kMixedBoundary;        // attachments, or text parts only
extern const char* const kRelatedBoundary;      // an attachment with a Content-ID
extern const char* const kAlternativeBoundary;  // text parts beside attachments

class TIdMessageWriter {
public:
    using StatusFn = std::function<void(const std::string& text)>;
    using WorkFn = std::function<void(bool begin)>;

    explicit TIdMessageWriter(TIdDataStream& out, StatusFn status = {}, WorkFn work = {});

    // The conversion kind for body text; the system locale's by default.
    THeaderCharset HeaderCharset;

    void WriteMessage(TIdMessage& message, bool headersOnly);
    void WriteHeaderBlock(TIdMessage& message);
    void WriteBodyBlock(TIdMessage& message);
    void WriteBodyLines(TIdMessage& message);
    void EmitTextPart(TIdText& part);

private:
    void Line(const std::string& text) { out_.Line(text); }
    // A line of a part's header block: a file name or a content type given
    // with a line break in it stays inside its own field.
    void HeaderLine(const std::string& text) { out_.Line(KeepInField(text)); }
    void Status(const std::string& text);
    bool Japanese() const { return HeaderCharset.TransferHeader == TTransfer::iso2022jp; }
    void WriteTextLines(TIdMessage& message);

    TIdDataStream& out_;
    StatusFn status_;
    WorkFn work_;
};

// Writes the message over the connection (between SMTP DATA and the
// end-of-data line): status texts through the connection's status event,
// every byte sent before it returns.
void WriteMessageTo(TIdTCPConnection& connection, TIdMessage& message, bool headersOnly);
