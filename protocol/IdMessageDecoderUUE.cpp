/*
 * Decodes uuencoded and xxencoded attachments found in a message body. DetectPartStart takes the
 * kind and file name from the "begin" line; ReadPartBody then picks the alphabet from the first
 * data line and decodes line by line until "end" or the message's end line. It never names a next
 * decoder, so the reader looks for further parts itself.
 */
#include "protocol/IdMessageDecoderUUE.h"

#include <optional>
#include <ostream>

#include "platform/ByteText.h"
#include "platform/Codecs.h"
#include "protocol/IdException.h"

namespace {

std::string_view TrimmedView(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20)
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20)
        s.remove_suffix(1);
    return s;
}

} // namespace

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderInfoUUE::DetectPartStart(TIdMessage& message,
                                                                             std::string_view line) const
{
    // "begin", a blank, a three-character mode above 0, a blank, the name.
    if (line.size() < 10 || !plat::SameText(line.substr(0, 6), "begin ") || line[9] != ' ' ||
        plat::StrToIntDef(std::string(line.substr(6, 3)), 0) <= 0)
        return nullptr;
    auto d = std::make_unique<TIdMessageDecoderUUE>(message);
    d->PartKind = FilePart;
    // In "begin 644 a.txt" the mode fills indexes 6 to 8 and the second blank index 9, so the name
    // starts at 10; a line of just 10 characters gives an empty name.
    d->DecodedName = line.substr(10);
    return d;
}

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderUUE::ReadPartBody(std::ostream& output, bool& endFlag)
{
    endFlag = false;
    // Fetches the next line with its leading transport dot removed; false means the end line came,
    // which is tested first so that ".." still passes as content.
    auto next = [&](std::string_view& line) {
        line = ReadSourceLineView();
        if (line == ".") {
            endFlag = true;
            return false;
        }
        if (!line.empty() && line[0] == '.')
            line.remove_prefix(1);
        return true;
    };
    std::string_view line;
    if (!next(line))
        return nullptr;
    std::optional<plat::UuAlphabet> codec;
    if (!line.empty()) {
        // The first character of a data line encodes its byte count. A full line of 45 bytes
        // starts with 'M' in uuencoding (32 + 45 = 77) and with 'h' in xxencoding.
        if (line[0] == 'M')
            codec = plat::UuAlphabet::Uue;
        else if (line[0] == 'h')
            codec = plat::UuAlphabet::Xxe;
        else
            throw EIdException("Unrecognized UUE encoding scheme.");
    }
    std::string decoded;
    for (;;) {
        const std::string_view trimmed = TrimmedView(line);
        if (!trimmed.empty()) {
            // Reached without an alphabet when the first line was empty: further blank lines are
            // passed over, but anything else is refused.
            if (!codec)
                throw EIdException("Unrecognized UUE encoding scheme.");
            if (trimmed != "~") {
                decoded.clear();
                // Decodes the untrimmed line, because a blank can be a uuencoding digit, with the
                // value 0.
                plat::UuDecodeLine(*codec, line, decoded);
                Emit(output, decoded.data(), decoded.size());
            }
        }
        if (!next(line))
            return nullptr;
        // Leaves endFlag false: the attachment is over but the message is not, and ReadBodyBlock
        // reads on.
        if (plat::SameText(TrimmedView(line), "end"))
            return nullptr;
    }
}
