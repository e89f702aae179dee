// Part encoders and the SMTP data stream: line formats and dot-stuffing.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/Codecs.h"
#include "platform/Files.h"
#include "protocol/IdDataStream.h"
#include "protocol/IdMessageEncoders.h"

namespace {

// Repeatable test data: 37 is odd, so the values pass through all 256 byte values before they
// repeat, starting 11, 48, 85. From 256 bytes up, CR, LF and NUL are sure to be in it.
std::string Bytes(std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
    return s;
}

// Cuts the text at each CR LF and drops the pair, so an empty line comes back as an empty string
// and empty text as no lines. A bare LF stays inside its line, which keeps the comparisons strict.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t p = text.find("\r\n", start);
        EXPECT_NE(p, std::string::npos) << "every line ends with CR LF";
        // The expectation above does not stop the function. Without this break npos + 2 would wrap
        // to 1 and the loop would go round without end.
        if (p == std::string::npos)
            break;
        out.push_back(text.substr(start, p - start));
        start = p + 2;
    }
    return out;
}

std::string Encode(TIdMessageEncoder& e, const std::string& data)
{
    std::istringstream in(data);
    std::ostringstream out;
    e.EncodePart(in, out);
    return out.str();
}

TEST(MessageEncoder, MimeGivesBase64LinesOf57Bytes)
{
    const std::string data = Bytes(100);
    TIdMessageEncoderMIME e;
    auto lines = Lines(Encode(e, data));
    // 100 bytes are 57 + 43. 57 bytes make 76 characters without padding; 43 leave one byte over
    // after 14 groups of three, so the second line ends in padding.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 76u);
    EXPECT_EQ(lines[0], plat::Base64Encode(data.substr(0, 57)));
    EXPECT_EQ(lines[1], plat::Base64Encode(data.substr(57)));
    EXPECT_EQ(lines[1].back(), '=');

    // Exact multiples give no trailing empty line; an empty file gives nothing.
    EXPECT_EQ(Lines(Encode(e, Bytes(114))).size(), 2u);
    EXPECT_EQ(Encode(e, ""), "");
}

TEST(MessageEncoder, UueBlockOf100Bytes)
{
    const std::string data = Bytes(100);
    TIdMessageEncoderUUE e;
    e.Filename = "a.bin";
    auto lines = Lines(Encode(e, data));
    // 100 bytes are 45 + 45 + 10, so three data lines stand between the begin line and the two
    // closing lines. A length character is 32 plus the count: 45 gives 77, 'M', and 10 gives 42,
    // '*'.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "begin 660 a.bin");
    EXPECT_EQ(lines[1][0], 'M');  // 45 bytes
    EXPECT_EQ(lines[2][0], 'M');
    EXPECT_EQ(lines[3][0], '*');  // 10 bytes
    EXPECT_EQ(lines[4], "`");
    EXPECT_EQ(lines[5], "end");
    std::string back;
    for (int i = 1; i <= 3; ++i)
        plat::UuDecodeLine(plat::UuAlphabet::Uue, lines[i], back);
    EXPECT_EQ(back, data);
}

TEST(MessageEncoder, XxeUsesItsAlphabetAndPermissionCode)
{
    const std::string data = Bytes(50);
    TIdMessageEncoderXXE e;
    e.Filename = "b.bin";
    e.PermissionCode = 644;
    auto lines = Lines(Encode(e, data));
    // 50 bytes are 45 + 5, two data lines. The xxencode alphabet has '+' for 0, which is why the
    // zero-length line is "+", and 'h' for 45.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "begin 644 b.bin");
    EXPECT_EQ(lines[1][0], 'h');  // 45 bytes in xxencode
    EXPECT_EQ(lines[3], "+");
    EXPECT_EQ(lines[4], "end");
    std::string back;
    plat::UuDecodeLine(plat::UuAlphabet::Xxe, lines[1], back);
    plat::UuDecodeLine(plat::UuAlphabet::Xxe, lines[2], back);
    EXPECT_EQ(back, data);
}

TEST(MessageEncoder, EncodeFilePartReadsTheFileAndFailsOnAMissingOne)
{
    const std::string path = plat::NewTempFile();
    const std::string data = Bytes(300);
    {
        std::ofstream f(path, std::ios::binary);
        f << data;
    }
    TIdMessageEncoderMIME e;
    std::ostringstream out;
    EncodeFilePart(e, path, out);
    EXPECT_EQ(plat::Base64Decode(out.str()), data);
    std::remove(path.c_str());

    std::ostringstream none;
    try {
        EncodeFilePart(e, path, none);
        FAIL() << "no error for a missing file";
    } catch (const EFOpenError& err) {
        // rfind from position 0 matches only at the start, so this pins the beginning of the text
        // and leaves open what follows the path.
        EXPECT_EQ(std::string(err.what()).rfind("Cannot open file \"" + path + "\". ", 0), 0u) << err.what();
    }
}

std::string Stuff(const std::string& written, bool asLines = false)
{
    std::string sent;
    TIdDataStream s([&](std::string_view b) { sent.append(b); });
    if (asLines)
        s.Line(written);
    else
        s << written;
    // Finish hands over what is still buffered. The last line is complete after it even if its
    // line end was missing: "no end" arrives with CR LF.
    s.Finish();
    return sent;
}

TEST(DataStream, StuffsEveryLineThatBeginsWithADotOnce)
{
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {".\r\n", "..\r\n"},
        {".signature\r\n", "..signature\r\n"},
        {"..\r\n", "...\r\n"},
        {"a.b\r\n. x\r\n", "a.b\r\n.. x\r\n"},
        {"plain\r\n", "plain\r\n"},
        {"", ""},
        {"\r\n", "\r\n"},
        // Every kind of line end counts, so none can hide an unstuffed line.
        {"x\n.\nQUIT\n", "x\r\n..\r\nQUIT\r\n"},
        {"x\r.\rMAIL", "x\r\n..\r\nMAIL\r\n"},
        {"no end", "no end\r\n"},
        {"ends in cr\r", "ends in cr\r\n"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Stuff(r.in), r.out) << r.in;
    EXPECT_EQ(Stuff(".x", true), "..x\r\n");
}

TEST(DataStream, SendsInChunksAndPassesSendFailuresOn)
{
    std::size_t calls = 0;
    std::string sent;
    {
        TIdDataStream s([&](std::string_view b) {
            ++calls;
            sent.append(b);
        });
        for (int i = 0; i < 5000; ++i)
            s.Line("line of text number " + std::to_string(i));
        s.Finish();
        EXPECT_EQ(s.LineCount(), 5000u);
    }
    EXPECT_GT(calls, 1u);
    // The lines come to 128890 bytes, so fewer than 100 calls means more than a kilobyte per call
    // on average, while more than one shows that the text does not go out as a single block.
    EXPECT_LT(calls, 100u);
    EXPECT_EQ(sent.substr(0, 24), "line of text number 0\r\nl");

    TIdDataStream failing([](std::string_view) { throw std::runtime_error("peer gone"); });
    // The throw can come out of a Line call as soon as a chunk is sent, or out of Finish, so both
    // are inside the checked block.
    EXPECT_THROW(
        {
            for (int i = 0; i < 5000; ++i)
                failing.Line("line of text");
            failing.Finish();
        },
        std::runtime_error);
}

TEST(DataStream, EncodedLinesThatBeginWithADotArriveIntact)
{
    // A uuencoded chunk of 14 bytes has the length character "."; a
    // quoted-printable soft break can leave a "." at the start of the next line.
    const std::string data = Bytes(45 + 14);
    TIdMessageEncoderUUE e;
    e.Filename = "f";
    std::string sent;
    TIdDataStream s([&](std::string_view b) { sent.append(b); });
    std::istringstream in(data);
    e.EncodePart(in, s);
    s.Finish();
    auto lines = Lines(sent);
    ASSERT_EQ(lines.size(), 5u);
    // 32 + 14 = 46 is the code of the dot, and the data stream adds the second one.
    EXPECT_EQ(lines[2].substr(0, 2), "..");
    // What the server keeps after removing the stuffing decodes to the data.
    std::string back;
    plat::UuDecodeLine(plat::UuAlphabet::Uue, lines[1], back);
    plat::UuDecodeLine(plat::UuAlphabet::Uue, lines[2].substr(1), back);
    EXPECT_EQ(back, data);
}

} // namespace
