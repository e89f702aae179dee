#pragma once
// Line codecs of the mail formats: base64 and quoted-printable (RFC 2045),
// and the classic uuencode and xxencode line formats (length character
// first). Decoders work on one received line and append the decoded bytes;
// encoders produce whole lines without their line ends.
#include <stdexcept>
#include <string>
#include <string_view>

namespace plat {

// A line the decoder cannot take (only base64 refuses input).
class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Base64 of one line; a line whose length is not a multiple of four raises
// CodecError "Uneven size in DecodeToStream.". Bytes outside the alphabet
// count as zero bits; "=" ends the data.
void Base64DecodeLine(std::string_view line, std::string& out);
std::string Base64Decode(std::string_view text);   // whole text, line ends and blanks skipped
// The whole input as one line without breaks.
std::string Base64Encode(std::string_view bytes);

// Quoted-printable of one line given with its line end: "=XX" becomes the
// byte, a final "=" before the line end (soft break) joins the next line, an
// "=" not followed by two hexadecimal digits stays as it is. Blanks before
// the line end are dropped (RFC 2045 6.7 rule 3).
void QuotedPrintableDecodeLine(std::string_view lineWithEnd, std::string& out);
// Encodes one text line (without its end) into lines of at most 76
// characters joined by soft breaks; the result ends with CR LF.
std::string QuotedPrintableEncodeLine(std::string_view line);

// The two classic alphabets; the first character of a line gives its byte
// count. The fill character that may stand alone on a line is "~" when
// decoding.
enum class UuAlphabet { Uue, Xxe };
const char* UuAlphabetTable(UuAlphabet a);  // 64 characters
void UuDecodeLine(UuAlphabet a, std::string_view line, std::string& out);
// One line for up to 45 bytes (length character and groups of four).
std::string UuEncodeLine(UuAlphabet a, std::string_view chunk);

} // namespace plat
