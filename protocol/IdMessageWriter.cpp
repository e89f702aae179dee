#include "protocol/IdMessageWriter.h"

#include <vector>

#include "platform/ByteText.h"
#include "platform/Codecs.h"
#include "protocol/IdMessage.h"
#include "protocol/IdTCPConnection.h"

// The delimiter lines put "--" in front of these values, and the closing line adds another "--"
// behind. The extern declarations in the header are needed for other units to link to them, since
// a const pointer at namespace scope is otherwise local to its unit.
const char* const kMixedBoundary = "=_NextPart_2rfkwdrksadvnqw3nerasdf";
const char* const kRelatedBoundary = "=_NextPart_2relrfksadvnqwdrkw3nerasdf";
const char* const kAlternativeBoundary = "=_NextPart_2altrfkwdrksadvnqw3nerasdf";

namespace {

// Stands before the first boundary, where MIME readers ignore it; only a reader without MIME
// support shows it.
const char* const kPreamble = "This is a multi-part message in MIME format";

std::string LastPathComponent(const std::string& name)
{
    // Cuts after the last slash, backslash or colon, so "C:\docs\a.txt" becomes "a.txt" on any
    // platform. A name without a separator is kept whole.
    std::size_t p = name.find_last_of("/\\:");
    return p == std::string::npos ? name : name.substr(p + 1);
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

TIdMessageWriter::TIdMessageWriter(TIdDataStream& out, StatusFn status, WorkFn work)
    : HeaderCharset(DefaultHeaderCharset()), out_(out), status_(std::move(status)), work_(std::move(work))
{
}

void TIdMessageWriter::Status(const std::string& text)
{
    if (status_)
        status_(text);
}

void TIdMessageWriter::WriteMessage(TIdMessage& message, bool headersOnly)
{
    // A NoEncode message bypasses part handling, charset conversion and the status and work
    // callbacks. Its lines still go through the data stream.
    if (message.NoEncode) {
        for (int i = 0; i < message.RawHeaders.Count(); ++i)
            Line(message.RawHeaders[i]);
        Line("");
        if (!headersOnly)
            for (const std::string& line : message.Body)
                Line(line);
        return;
    }
    WriteHeaderBlock(message);
    Line("");
    if (!headersOnly)
        WriteBodyBlock(message);
}

void TIdMessageWriter::WriteHeaderBlock(TIdMessage& message)
{
    std::unique_ptr<TIdHeaderList> lines = message.BuildHeaderLines();
    for (int i = 0; i < lines->Count(); ++i)
        Line((*lines)[i]);
}

void TIdMessageWriter::WriteBodyLines(TIdMessage& message)
{
    for (const std::string& line : message.Body)
        Line(line);
}

void TIdMessageWriter::WriteTextLines(TIdMessage& message)
{
    // A body that the header block says is encoded goes out encoded: a
    // paragraph typed as one line would pass the transport's line limit, and
    // its 8-bit bytes would reach a server that never agreed to take them.
    const std::string& transfer = message.ContentTransferEncoding;
    const bool base64 = plat::SameText(transfer, "base64");
    const bool quoted = plat::SameText(transfer, "quoted-printable");
    if (message.Encoding() != meMIME || (!base64 && !quoted)) {
        if (Japanese()) {
            for (const std::string& line : message.Body)
                Line(ShiftJisToJis(line));
        } else {
            WriteBodyLines(message);
        }
        return;
    }
    auto text = [&](const std::string& line) { return Japanese() ? ShiftJisToJis(line) : line; };
    if (quoted) {
        for (const std::string& line : message.Body) {
            const std::string encoded = plat::QuotedPrintableEncodeLine(text(line));
            out_.write(encoded.data(), static_cast<std::streamsize>(encoded.size()));
        }
        return;
    }
    // Base64 of the text in its canonical form, every line ended by CR LF,
    // 57 bytes (76 characters) to a line.
    std::string pending;
    for (const std::string& line : message.Body) {
        pending += text(line);
        pending += "\r\n";
        std::size_t used = 0;
        for (; pending.size() - used >= 57; used += 57)
            Line(plat::Base64Encode(std::string_view(pending).substr(used, 57)));
        pending.erase(0, used);
    }
    if (!pending.empty())
        Line(plat::Base64Encode(pending));
}

void TIdMessageWriter::EmitTextPart(TIdText& part)
{
    // The defaults are stored in the part itself, so they remain after writing, and the transfer
    // encoding must be settled before the test further down chooses how to write the lines.
    if (part.ContentType().empty())
        part.SetContentType("text/plain");
    if (part.ContentTransfer().empty())
        part.SetContentTransfer("quoted-printable");
    HeaderLine("Content-Type: " + part.ContentType());
    HeaderLine("Content-Transfer-Encoding: " + part.ContentTransfer());
    for (int i = 0; i < part.ExtraHeaders.Count(); ++i)
        HeaderLine(part.ExtraHeaders[i]);
    Line("");
    if (plat::SameText(part.ContentTransfer(), "quoted-printable")) {
        // Encoded first, stuffed after (by the data stream): stuffing the
        // text before encoding would put the extra dot into the content,
        // and a soft-break line that begins with "." would go unstuffed.
        for (const std::string& line : part.TextLines) {
            // Charset conversion comes before the encoding, which must see the final bytes. The
            // result is written as it is, with no line end added here.
            std::string encoded = plat::QuotedPrintableEncodeLine(Japanese() ? ShiftJisToJis(line) : line);
            out_.write(encoded.data(), static_cast<std::streamsize>(encoded.size()));
        }
    } else {
        for (const std::string& line : part.TextLines)
            Line(line);
    }
    Line("");
}

void TIdMessageWriter::WriteBodyBlock(TIdMessage& message)
{
    if (work_)
        work_(true);
    // Reports the end of work from a destructor, so the early returns below and an exception from
    // a part still pair it with the begin call. It is built after that call: if the begin callback
    // throws, no end is reported.
    struct WorkEnd {
        WorkFn& fn;
        ~WorkEnd()
        {
            if (fn)
                fn(false);
        }
    } workEnd{work_};

    TIdMessageParts& parts = message.PartList;
    // Has to run before RelatedPartTally is read below to choose the boundary.
    parts.RecountParts();
    // Both lists hold borrowed pointers in message order; the message keeps ownership, so its
    // parts must not be removed while they are in use.
    std::vector<TIdText*> texts;
    std::vector<TIdAttachment*> attachments;
    for (int i = 0; i < parts.Count(); ++i) {
        TIdMessagePart* p = parts.PartAt(i);
        if (auto* t = dynamic_cast<TIdText*>(p))
            texts.push_back(t);
        else if (auto* a = dynamic_cast<TIdAttachment*>(p))
            attachments.push_back(a);
    }
    const bool mime = message.Encoding() == meMIME;

    if (attachments.empty()) {
        // With text parts the header block says multipart/alternative; the
        // parts are written so that the body matches it, a single one too.
        if (texts.empty() || !mime) {
            // Without MIME there are no boundaries to separate text parts, so only Body is written
            // here, even when text parts exist.
            Status("Encoding text");
            WriteTextLines(message);
            return;
        }
        Line(kPreamble);
        Line("");
        for (TIdText* t : texts) {
            Line(std::string("--") + kMixedBoundary);
            Status("Encoding text");
            EmitTextPart(*t);
        }
        Line(std::string("--") + kMixedBoundary + "--");
        return;
    }

    // One boundary serves the whole outer level: a single related part among three attachments
    // puts all three behind kRelatedBoundary.
    const std::string b = parts.RelatedPartTally > 0 ? kRelatedBoundary : kMixedBoundary;
    if (mime) {
        Line(kPreamble);
        Line("");
        Line("--" + b);
    } else {
        // Outside MIME the attachments simply follow the body, each as its own encoded block and
        // an empty line, with no part headers.
        WriteBodyLines(message);
        Line("");
    }
    if (!texts.empty() && mime) {
        // One text part is written as well as several: it is the message's text.
        Line("Content-Type: multipart/alternative; ");
        // The texts form a multipart nested in the first outer part, so it needs its own boundary.
        // One text and one file give: outer delimiter, alternative delimiter, text, alternative
        // close, outer delimiter, file, outer close.
        Line(std::string("        boundary=") + Quoted(kAlternativeBoundary));
        Line("");
        for (TIdText* t : texts) {
            Line(std::string("--") + kAlternativeBoundary);
            Status("Encoding text");
            EmitTextPart(*t);
            Line("");
        }
        Line(std::string("--") + kAlternativeBoundary + "--");
    } else if (mime) {
        // With no text parts, Body takes the place of the first part, ahead of the attachments.
        Line("Content-Type: text/plain");
        Line("Content-Transfer-Encoding: 7bit");
        Line("");
        Status("Encoding text");
        WriteBodyLines(message);
    }

    for (TIdAttachment* a : attachments) {
        Status("Encoding attachment");
        if (mime) {
            Line("");
            Line("--" + b);
            if (a->ContentTransfer().empty())
                a->SetContentTransfer("base64");
            if (a->PartDisposition().empty())
                a->StorePartDisposition("attachment");
            // Depends on the transfer default set just above: an attachment with neither value
            // becomes base64 first and therefore application/octet-stream.
            if (a->ContentType().empty() && a->ContentTransfer() == "base64")
                a->SetContentType("application/octet-stream");
            const std::string fileName = LastPathComponent(a->AttachName);
            HeaderLine("Content-Type: " + a->ContentType() + ";");
            HeaderLine("        name=" + Quoted(fileName));
            HeaderLine("Content-Transfer-Encoding: " + a->ContentTransfer());
            HeaderLine("Content-Disposition: " + a->PartDisposition() + ";");
            HeaderLine("        filename=" + Quoted(fileName));
            for (int i = 0; i < a->ExtraHeaders.Count(); ++i)
                HeaderLine(a->ExtraHeaders[i]);
            Line("");
        }
        // The attachment writes straight into the shared stream, so its encoded lines get the same
        // dot-stuffing as the rest.
        a->EncodeAttachmentFile(out_);
        Line("");
    }
    if (mime)
        Line("--" + b + "--");
}

void WriteMessageTo(TIdTCPConnection& connection, TIdMessage& message, bool headersOnly)
{
    // The stream is declared before the writer because the writer keeps a reference to it. Finish
    // comes last, so that the caller can send the end-of-data line directly afterwards.
    TIdDataStream out([&connection](std::string_view bytes) { connection.Write(bytes); });
    TIdMessageWriter writer(
        out, [&connection](const std::string& text) { connection.ReportStatus(hsStatusText, text); },
        [&connection](bool begin) {
            if (begin)
                connection.FireWorkBegin();
            else
                connection.FireWorkEnd();
        });
    writer.WriteMessage(message, headersOnly);
    out.Finish();
}
