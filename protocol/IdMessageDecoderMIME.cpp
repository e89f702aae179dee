#include "protocol/IdMessageDecoderMIME.h"

#include <ostream>
#include <utility>

#include "platform/ByteText.h"
#include "platform/Codecs.h"
#include "protocol/IdCoderHeader.h"
#include "protocol/IdGlobal.h"
#include "protocol/IdMessage.h"

namespace {

// A transfer encoding that leaves the lines as they are: a multipart body
// with one of these is read part by part like one with none.
bool IsIdentityEncoding(const std::string& te)
{
    return te.empty() || plat::SameText(te, "7bit") || plat::SameText(te, "8bit") || plat::SameText(te, "binary");
}

bool IsMultipart(const std::string& contentType)
{
    std::string_view t = contentType;
    // Leading blanks and control characters are passed over, so " multipart/mixed" counts as
    // multipart too.
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= 0x20)
        t.remove_prefix(1);
    return t.size() >= 10 && plat::SameText(t.substr(0, 10), "multipart/");
}

// "--" and the boundary, ignoring case; a line is a boundary line only
// while a boundary is known.
bool IsBoundaryLine(std::string_view line, const std::string& boundary, bool closing)
{
    // The length must match exactly: for the boundary "abc" an opening line has 5 characters and a
    // closing one 7. This also keeps the indexing below within the line.
    const std::size_t n = 2 + boundary.size() + (closing ? 2 : 0);
    if (boundary.empty() || line.size() != n || line[0] != '-' || line[1] != '-')
        return false;
    if (closing && (line[n - 2] != '-' || line[n - 1] != '-'))
        return false;
    return plat::SameText(line.substr(2, boundary.size()), boundary);
}

} // namespace

TIdMessageDecoderMIME::TIdMessageDecoderMIME(TIdMessage& owner) : TIdMessageDecoder(owner)
{
    // Taken when the decoder is made, so a part inside a nested multipart gets the inner boundary,
    // the one on top by then.
    OwnBoundary = owner.BoundaryStack.TopBoundary();
    const std::string& te = owner.ContentTransferEncoding;
    // Only a multipart message reads its parts one by one under 8bit or
    // binary; a single-part body under any encoding but 7bit is read whole.
    WholeBodyEncoded = IsMultipart(owner.ContentType) ? !IsIdentityEncoding(te) : !te.empty() && te != "7bit";
}

TIdMessageDecoderMIME::TIdMessageDecoderMIME(TIdMessage& owner, std::string_view firstBodyLine)
    : TIdMessageDecoderMIME(owner)
{
    // Copied into a string, because the caller's view of the line ends with the next read.
    FirstBodyLine = firstBodyLine;
}

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderInfoMIME::DetectPartStart(TIdMessage& message,
                                                                              std::string_view line) const
{
    // The boundary test comes first, so a boundary line starts a part and is not taken as the
    // first line of encoded data.
    if (IsBoundaryLine(line, message.BoundaryStack.TopBoundary(), false))
        return std::make_unique<TIdMessageDecoderMIME>(message);
    if (plat::SameText(message.ContentTransferEncoding, "base64") ||
        plat::SameText(message.ContentTransferEncoding, "quoted-printable"))
        return std::make_unique<TIdMessageDecoderMIME>(message, line);
    return nullptr;
}

void TIdMessageDecoderMIME::PartKindFromHeaders(const std::string& ct, const std::string& cd)
{
    const std::string t = cd.substr(0, cd.find(';'));
    const std::string upperCt = plat::UpperCase(ct);
    if (!plat::SameText(t, "attachment") && TextPos("NAME", upperCt) == 0) {
        PartKind = TextPart;
        return;
    }
    PartKind = FilePart;
    // Most mail programs write a name that is not ASCII in the RFC 2231
    // form, which says its charset itself; it comes before the plain form
    // of the same header.
    if (ExtendedParameter(cd, "filename", DecodedName))
        return;
    std::string name;
    if (std::size_t p = TextPos("FILENAME", plat::UpperCase(cd)); p > 0)
        name = plat::CopyFrom(cd, static_cast<long long>(p) + 9);
    if (name.empty()) {
        if (ExtendedParameter(ct, "name", DecodedName))
            return;
        if (std::size_t p = TextPos("NAME", upperCt); p > 0)
            name = plat::CopyFrom(ct, static_cast<long long>(p) + 5);
    }
    if (name.empty())
        return;
    if (name[0] == '"') {
        std::size_t close = name.find('"', 1);
        name = name.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    DecodedName = DecodeWordsToGbk(std::move(name), TWordScope::Every);
    for (char& c : DecodedName)
        if (c == '\0' || c == '\r' || c == '\n')
            c = ' ';
}

void TIdMessageDecoderMIME::ReadPartHeader()
{
    TIdMessage& message = Owner();
    // Such a body has no part header of its own; reading lines here would swallow encoded data, so
    // the message's own fields decide.
    if (WholeBodyEncoded) {
        PartKindFromHeaders(message.ContentType, message.ContentDisposition);
        return;
    }
    // Turns "Content-Type: text/plain" into "Content-Type=text/plain", the form PartHeaderValue
    // searches; a line without ": " is kept as it is.
    auto entry = [](const std::string& line) {
        std::size_t p = line.find(": ");
        return p == std::string::npos ? line : line.substr(0, p) + "=" + line.substr(p + 2);
    };
    for (;;) {
        std::string line = ReadSourceLine();
        // The message ended inside the part header; ReadBodyBlock raises on UnknownPart.
        if (line == ".") {
            PartKind = UnknownPart;
            return;
        }
        if (line.empty()) {
            const std::string ct = PartHeaderValue("Content-Type");
            const std::string b = TIdMIMEBoundary::BoundaryFromContentType(ct);
            // The part is itself a multipart: with its boundary pushed, ReadPartBody stops at the
            // first inner boundary line and the decoder made there takes the inner boundary as its
            // own.
            if (!b.empty()) {
                message.BoundaryStack.PushBoundary(b);
                OwnBoundary = b;
            }
            PartKindFromHeaders(ct, PartHeaderValue("Content-Disposition"));
            return;
        }
        // A folded line continues the entry before it, joined by one space in place of its first
        // blank or tab.
        if (line[0] == '\t' || line[0] == ' ') {
            if (PartHeaderLines.empty())
                PartHeaderLines.push_back(entry(line.substr(1)));
            else
                PartHeaderLines.back() += " " + line.substr(1);
            continue;
        }
        PartHeaderLines.push_back(entry(line));
    }
}

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderMIME::ReadPartBody(std::ostream& output, bool& endFlag)
{
    endFlag = false;
    TIdMessage& message = Owner();
    const std::string te = WholeBodyEncoded ? message.ContentTransferEncoding : PartHeaderValue("Content-Transfer-Encoding");
    enum { None, Base64, QuotedPrintable } codec = None;
    if (plat::SameText(te, "base64"))
        codec = Base64;
    else if (plat::SameText(te, "quoted-printable"))
        codec = QuotedPrintable;
    std::string first, decoded;
    for (;;) {
        std::string_view line;
        if (!FirstBodyLine.empty()) {
            // The swap moves the stored line into a string that outlives this pass's decoding,
            // since line is only a view of it, and leaves the member empty so that the next pass
            // reads from the source.
            first.swap(FirstBodyLine);
            FirstBodyLine.clear();
            line = first;
        } else {
            line = ReadSourceLineView();
        }
        // Tested before the leading dot is removed below; otherwise a content line sent as ".."
        // would look like the end of the message.
        if (line.size() == 1 && line[0] == '.') {
            endFlag = true;
            return nullptr;
        }
        if (IsBoundaryLine(line, OwnBoundary, false))
            return std::make_unique<TIdMessageDecoderMIME>(message);
        if (IsBoundaryLine(line, OwnBoundary, true)) {
            // Makes the enclosing multipart's boundary the top one again. With no next decoder and
            // endFlag still false, ReadBodyBlock goes on reading lines itself.
            if (message.BoundaryStack.Count() > 0)
                message.BoundaryStack.PopBoundary();
            return nullptr;
        }
        if (!line.empty() && line[0] == '.')
            line.remove_prefix(1);
        switch (codec) {
        case QuotedPrintable:
            // The line may be a view of first, so it is copied before first is cleared to take the
            // output. The line end is put back because quoted-printable gives it meaning: a "="
            // before it joins two lines.
            decoded.assign(line);
            decoded += "\r\n";
            first.clear();
            plat::QuotedPrintableDecodeLine(decoded, first);
            Emit(output, first.data(), first.size());
            break;
        case Base64:
            // The continue belongs to the outer loop and goes on to the next line.
            if (line.empty())
                continue;
            decoded.clear();
            try {
                plat::Base64DecodeLine(line, decoded);
            } catch (const plat::CodecError& e) {
                throw EIdException(e.what());
            }
            Emit(output, decoded.data(), decoded.size());
            break;
        case None:
            // Lines arrive without their ends, so each gets CR LF back, and TextPartBuf can cut
            // the text into lines again.
            Emit(output, line.data(), line.size());
            Emit(output, "\r\n", 2);
            break;
        }
    }
}
