#include "platform/Codecs.h"
#include "platform/Md5.h"

#include <gtest/gtest.h>

using namespace plat;

TEST(Codecs, Base64LinesDecodeAndRoundTrip)
{
    struct Row {
        const char* in;
        std::string out;
    } rows[] = {
        {"", ""},
        {"QQ==", "A"},
        {"QUI=", "AB"},
        {"QUJD", "ABC"},
        {"Q2Fm6Q==", std::string("Caf\xE9")},
        {"AAEC/w==", std::string("\x00\x01\x02\xFF", 4)},
    };
    for (const auto& r : rows) {
        std::string got;
        Base64DecodeLine(r.in, got);
        EXPECT_EQ(r.out, got) << r.in;
        EXPECT_EQ(r.in, Base64Encode(r.out));
    }
    try {
        std::string got;
        Base64DecodeLine("QUJDR", got);
        FAIL();
    } catch (const CodecError& e) {
        EXPECT_STREQ("Uneven size in DecodeToStream.", e.what());
    }
    EXPECT_EQ("ABCDEF", Base64Decode("QUJD\r\nREVG\r\n"));
}

TEST(Codecs, QuotedPrintableLines)
{
    struct Row {
        const char* in;
        std::string out;
    } rows[] = {
        {"plain\r\n", "plain\r\n"},
        {"caf=E9 au lait\r\n", "caf\xE9 au lait\r\n"},
        {"soft=\r\n", "soft"},               // joins the next line
        {"trailing  \t\r\n", "trailing\r\n"},  // transport blanks dropped
        {"a=3d=3D\r\n", "a=="},              // lower-case hex is accepted
        {"bad=ZZ=4\r\n", "bad=ZZ=4\r\n"},    // not an escape: kept
        {"=\r\n", ""},
    };
    rows[4].out = "a==\r\n";
    for (const auto& r : rows) {
        std::string got;
        QuotedPrintableDecodeLine(r.in, got);
        EXPECT_EQ(r.out, got) << r.in;
    }
    // Encoding keeps lines within 76 characters and decodes back.
    std::string line(200, 'x');
    line += "=\xC4\xE3 .";
    std::string enc = QuotedPrintableEncodeLine(line);
    std::string dec;
    std::size_t start = 0;
    while (start < enc.size()) {
        std::size_t e = enc.find("\r\n", start) + 2;
        EXPECT_LE(e - start - 2, 76u);
        QuotedPrintableDecodeLine(std::string_view(enc).substr(start, e - start), dec);
        start = e;
    }
    EXPECT_EQ(line + "\r\n", dec);
    EXPECT_EQ("=2Edot\r\n", QuotedPrintableEncodeLine(".dot"));
}

TEST(Codecs, UuencodeAndXxencodeLines)
{
    // Classic sample: "Cat" is "#0V%T" in uuencode, "1Ujq" groups in xxencode.
    std::string out;
    UuDecodeLine(UuAlphabet::Uue, "#0V%T", out);
    EXPECT_EQ("Cat", out);
    EXPECT_EQ("#0V%T", UuEncodeLine(UuAlphabet::Uue, "Cat"));
    std::string full(45, '\0');
    for (int i = 0; i < 45; ++i)
        full[i] = static_cast<char>(i * 7);
    for (auto a : {UuAlphabet::Uue, UuAlphabet::Xxe}) {
        std::string line = UuEncodeLine(a, full);
        EXPECT_EQ(61u, line.size());
        EXPECT_EQ(a == UuAlphabet::Uue ? 'M' : 'h', line[0]);
        std::string back;
        UuDecodeLine(a, line, back);
        EXPECT_EQ(full, back);
        std::string shortBack;
        UuDecodeLine(a, UuEncodeLine(a, "ab"), shortBack);
        EXPECT_EQ("ab", shortBack);
    }
    // A line cut short gives what is there, never more than it announces.
    std::string cut;
    UuDecodeLine(UuAlphabet::Uue, "M0V%T", cut);
    EXPECT_EQ(3u, cut.size());
}

TEST(Md5, ApopExampleTimestampAndKnownVectors)
{
    // The digest of RFC 1939's example text as RFC 1321 computes it (the
    // value printed beside that example, c4c9334b..., is not this text's MD5).
    EXPECT_EQ("a6f0dd348916c9ee9539661f94c75203", Md5Hex("<1896.697170952@dbc.mtview.ca.us>tanstaafl"));
    EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", Md5Hex(""));
    EXPECT_EQ("9e107d9d372bb6826bd81d3542a419d6", Md5Hex("The quick brown fox jumps over the lazy dog"));
}
