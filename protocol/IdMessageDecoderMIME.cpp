#include "protocol/IdMessageDecoderMIME.h"

#include <ostream>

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

} // namespace

TIdMessageDecoderMIME::TIdMessageDecoderMIME(TIdMessage& owner) : TIdMessageDecoder(owner)
{
    OwnBoundary = owner.BoundaryStack.TopBoundary();
    WholeBodyEncoded = !IsIdentityEncoding(owner.ContentTransferEncoding);
}

TIdMessageDecoderMIME::TIdMessageDecoderMIME(TIdMessage& owner, const std::string& firstBodyLine)
    : TIdMessageDecoderMIME(owner)
{
    FirstBodyLine = firstBodyLine;
}

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderInfoMIME::DetectPartStart(TIdMessage& message,
                                                                              const std::string& line) const
{
    if (line.size() >= 2 && line[0] == '-' && line[1] == '-' &&
        plat::SameText(std::string_view(line).substr(2), message.BoundaryStack.TopBoundary()))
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
    std::string name;
    if (std::size_t p = TextPos("FILENAME", plat::UpperCase(cd)); p > 0)
        name = plat::CopyFrom(cd, static_cast<long long>(p) + 9);
    if (name.empty()) {
        if (std::size_t p = TextPos("NAME", upperCt); p > 0)
            name = plat::CopyFrom(ct, static_cast<long long>(p) + 5);
    }
    if (name.empty())
        return;
    if (name[0] == '"') {
        std::size_t close = name.find('"', 1);
        name = name.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    DecodedName = DecodeEncodedWords(name);
}

void TIdMessageDecoderMIME::ReadPartHeader()
{
    TIdMessage& message = Owner();
    if (WholeBodyEncoded) {
        PartKindFromHeaders(message.ContentType, message.ContentDisposition);
        return;
    }
    auto entry = [](const std::string& line) {
        std::size_t p = line.find(": ");
        return p == std::string::npos ? line : line.substr(0, p) + "=" + line.substr(p + 2);
    };
    for (;;) {
        std::string line = ReadSourceLine();
        if (line == ".") {
            PartKind = UnknownPart;
            return;
        }
        if (line.empty()) {
            const std::string ct = PartHeaderValue("Content-Type");
            const std::string b = TIdMIMEBoundary::BoundaryFromContentType(ct);
            if (!b.empty()) {
                message.BoundaryStack.PushBoundary(b);
                OwnBoundary = b;
            }
            PartKindFromHeaders(ct, PartHeaderValue("Content-Disposition"));
            return;
        }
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
    const std::string next = "--" + OwnBoundary;
    const std::string closing = next + "--";
    std::string decoded;
    for (;;) {
        std::string line;
        if (!FirstBodyLine.empty()) {
            line.swap(FirstBodyLine);
        } else {
            line = ReadSourceLine();
        }
        if (line == ".") {
            endFlag = true;
            return nullptr;
        }
        if (plat::SameText(line, next))
            return std::make_unique<TIdMessageDecoderMIME>(message);
        if (plat::SameText(line, closing)) {
            if (message.BoundaryStack.Count() > 0)
                message.BoundaryStack.PopBoundary();
            return nullptr;
        }
        if (!line.empty() && line[0] == '.')
            line.erase(0, 1);
        decoded.clear();
        switch (codec) {
        case QuotedPrintable:
            line += "\r\n";
            plat::QuotedPrintableDecodeLine(line, decoded);
            break;
        case Base64:
            if (line.empty())
                continue;
            try {
                plat::Base64DecodeLine(line, decoded);
            } catch (const plat::CodecError& e) {
                throw EIdException(e.what());
            }
            break;
        case None:
            line += "\r\n";
            decoded.swap(line);
            break;
        }
        output.write(decoded.data(), static_cast<std::streamsize>(decoded.size()));
    }
}
