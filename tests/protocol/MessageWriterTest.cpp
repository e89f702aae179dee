// Message writer: the lines it produces for the body kinds it knows, as the
// SMTP server receives them (dot-stuffed).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/Codecs.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "protocol/IdMessage.h"
#include "protocol/IdMessageEncoders.h"
#include "protocol/IdMessageWriter.h"

namespace {

// Writes whole messages into a string and compares the header block and the body with the exact CR
// LF lines expected. Write gathers what the stream hands out and cuts it at the first empty line,
// while Lines builds the expected text and TempFileWith puts attachment bytes on disk. Two cases
// that expect WriteMessage to throw drive the stream and the writer themselves, since Write has no
// way to return what was sent before an exception. Parts are made with new on the message's
// PartList and are not deleted by the tests.
struct Written {
    std::string header;  // up to and including the CR LF of the last header line
    std::string body;    // everything after the empty line
    std::vector<std::string> statuses;
};

// A null charset leaves the writer with the HeaderCharset it was constructed with; otherwise the
// given one replaces it before anything is written.
Written Write(TIdMessage& m, const THeaderCharset* charset = nullptr)
{
    Written w;
    std::string all;
    TIdDataStream out([&](std::string_view b) { all.append(b); });
    TIdMessageWriter writer(out, [&](const std::string& t) { w.statuses.push_back(t); });
    if (charset)
        writer.HeaderCharset = *charset;
    writer.WriteMessage(m, false);
    // The text is cut only after Finish, so output that the stream hands over at its end is part
    // of the comparison.
    out.Finish();
    std::size_t split = all.find("\r\n\r\n");
    // A fatal ASSERT cannot be used in a function that returns a value, so a missing empty line is
    // recorded as a failure and the function goes on.
    EXPECT_NE(split, std::string::npos);
    // The first CR LF found ends the last header line and belongs to the header; the second is the
    // empty line and belongs to neither half. For "A: b\r\n\r\nx" the split is at 4, the header
    // takes 6 characters and the body starts at 8 with "x".
    w.header = all.substr(0, split + 2);
    w.body = all.substr(split + 4);
    return w;
}

// The last line gets its CR LF too, so an empty string in the list stands for one empty line and
// an empty list gives "". Lines({"a", ""}) is "a\r\n\r\n".
std::string Lines(std::initializer_list<std::string> lines)
{
    std::string s;
    for (const auto& l : lines)
        s += l + "\r\n";
    return s;
}

std::string TempFileWith(const std::string& bytes)
{
    std::string path = plat::NewTempFile();
    // Binary mode keeps the bytes as they are. The unnamed stream is destroyed at the end of this
    // statement, so the file is flushed and closed before the path is returned; the callers remove
    // it themselves.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(MessageWriter, PlainBodyIsSentAsItStandsWithDotsStuffed)
{
    TIdMessage m;
    m.From.SetAddress("a@b.test");
    m.ContentType = "text/plain;";
    // The first two lines start with a dot and must gain a second one, while the plain line and
    // the GBK bytes must come out unchanged.
    m.Body = {".", ".signature", "plain", plat::Gbk("中文")};
    Written w = Write(m);
    EXPECT_EQ(w.body, Lines({"..", "..signature", "plain", plat::Gbk("中文")}));
    // One status is reported for the body as a whole, not one per line.
    EXPECT_EQ(w.statuses, std::vector<std::string>{"Encoding text"});
    EXPECT_EQ(m.Body[0], ".");  // the stored lines are not changed

    TIdMessage empty;
    empty.From.SetAddress("a@b.test");
    // A message without body lines must give nothing after the empty line, not even a CR LF.
    EXPECT_EQ(Write(empty).body, "");
}

// A body the header block declares encoded goes out encoded, in lines of at
// most 76 characters however long a line of the text is; the text reads
// back with every line ended by CR LF.
TEST(MessageWriter, BodyIsEncodedAsItsTransferEncodingSays)
{
    const std::vector<std::string> body = {std::string(1200, 'a'), plat::Gbk("中文段落"), "", ".", ".x"};
    std::string text;
    for (const auto& l : body)
        text += l + "\r\n";
    for (const char* transfer : {"base64", "Quoted-Printable"}) {
        SCOPED_TRACE(transfer);
        TIdMessage m;
        m.ContentType = "text/plain";
        m.ContentTransferEncoding = transfer;
        m.Body = body;
        const Written w = Write(m);
        EXPECT_NE(w.header.find(std::string("Content-Transfer-Encoding: ") + transfer + "\r\n"), std::string::npos);
        std::string decoded;
        std::size_t start = 0;
        while (start < w.body.size()) {
            const std::size_t end = w.body.find("\r\n", start);
            ASSERT_NE(end, std::string::npos);
            const std::string line = w.body.substr(start, end - start);
            EXPECT_LE(line.size(), 76u) << line;
            EXPECT_NE(line.rfind(".", 0), 0u) << "no line needs stuffing: " << line;
            if (transfer[0] == 'b')
                plat::Base64DecodeLine(line, decoded);
            else
                plat::QuotedPrintableDecodeLine(w.body.substr(start, end + 2 - start), decoded);
            start = end + 2;
        }
        EXPECT_EQ(decoded, text);
        EXPECT_EQ(m.Body, body);   // the stored lines stay as they were
    }
    // Another transfer encoding: the lines go out as they stand.
    TIdMessage plain;
    plain.ContentTransferEncoding = "8bit";
    plain.Body = {"abc"};
    EXPECT_EQ(Write(plain).body, "abc\r\n");
}

TEST(MessageWriter, NoEncodeSendsRawHeadersAndBodyWithoutBuildingABlock)
{
    TIdMessage m;
    m.NoEncode = true;
    m.From.SetAddress("ignored@b.test");
    // The second raw line is a folded continuation and starts with a blank, so it shows that raw
    // headers are copied line by line without unfolding.
    m.RawHeaders.Add("Subject: raw");
    m.RawHeaders.Add(" continued");
    m.Body = {".hidden", "x"};
    Written w = Write(m);
    // The comparison covers the complete header block, so the From address set above must not add
    // a line under NoEncode.
    EXPECT_EQ(w.header, Lines({"Subject: raw", " continued"}));
    // NoEncode turns off the building of headers, not the dot stuffing: a leading dot would
    // otherwise be read as part of the SMTP end mark.
    EXPECT_EQ(w.body, Lines({"..hidden", "x"}));
}

TEST(MessageWriter, BodyLinesAreConvertedToIso2022JpOnlyUnderTheJapaneseKind)
{
    const std::string sjis = "\x82\xA0\x82\xA2 ok";  // two kana in Shift-JIS
    TIdMessage m;
    m.Body = {sjis, ".x"};
    const THeaderCharset japanese = HeaderCharsetForCode(2);
    // The expectations below hold only for the ISO-2022-JP kind, so the test stops here if code 2
    // selects another one.
    ASSERT_EQ(japanese.TransferHeader, TTransfer::iso2022jp);
    Written jp = Write(m, &japanese);
    EXPECT_EQ(jp.body, Lines({ShiftJisToJis(sjis), "..x"}));
    // If the converter returned its input unchanged, the comparison above would hold without any
    // conversion, so the two texts must differ.
    EXPECT_NE(ShiftJisToJis(sjis), sjis);
    const THeaderCharset chinese = HeaderCharsetForCode(0);
    // The same message is written a second time and still yields the Shift-JIS bytes, which shows
    // that the first write did not store its converted lines in the body. The dot is stuffed under
    // both kinds.
    EXPECT_EQ(Write(m, &chinese).body, Lines({sjis, "..x"}));
}

TEST(MessageWriter, TextPartsWithoutAttachmentsAreQuotedPrintableAlternatives)
{
    TIdMessage m;
    m.From.SetAddress("a@b.test");
    // The line has 77 characters. The encoder puts 75 of them and the "=" of the soft break on the
    // first line, 76 in total, and the remaining ".x" becomes "..x" on the next.
    const std::string longLine = std::string(75, 'a') + ".x";  // the soft break leaves ".x" at a line start
    new TIdText(&m.PartList, std::vector<std::string>{".x", plat::Gbk("中文="), longLine});
    // This part is sent as 8bit, so its lines are not encoded and dots are handled by stuffing
    // alone: "." becomes ".." and ".." becomes "...", while the dot inside the paragraph stays
    // single.
    auto* html = new TIdText(&m.PartList, std::vector<std::string>{"<p>.</p>", ".", ".."});
    html->SetContentType("text/html");
    html->SetContentTransfer("8bit");
    Written w = Write(m);
    EXPECT_NE(w.header.find("Content-Type: multipart/alternative; boundary=\"=_NextPart_2rfkwdrksadvnqw3nerasdf\""),
              std::string::npos)
        << w.header;
    // The first part sets neither type nor transfer encoding and comes out as quoted-printable
    // text/plain. Its leading dot is encoded as "=2E" and so needs no stuffing; the four GBK bytes
    // and the "=" are encoded the same way.
    EXPECT_EQ(w.body, Lines({"This is a multi-part message in MIME format", "",
                             "--=_NextPart_2rfkwdrksadvnqw3nerasdf", "Content-Type: text/plain",
                             "Content-Transfer-Encoding: quoted-printable", "", "=2Ex", "=D6=D0=CE=C4=3D",
                             std::string(75, 'a') + "=", "..x", "", "--=_NextPart_2rfkwdrksadvnqw3nerasdf",
                             "Content-Type: text/html", "Content-Transfer-Encoding: 8bit", "", "<p>.</p>", "..",
                             "...", "", "--=_NextPart_2rfkwdrksadvnqw3nerasdf--"}));
    // One status is reported per text part. The parentheses keep the comma inside the braces from
    // being taken as a separator of macro arguments.
    EXPECT_EQ(w.statuses, (std::vector<std::string>{"Encoding text", "Encoding text"}));
}

TEST(MessageWriter, AttachmentPartsCarryTheirHeaderAndBase64Lines)
{
    // 100 bytes need two base64 lines: the first 57 give a full line of 76 characters and the
    // other 43 give 60 with padding.
    const std::string data(100, '\x01');
    const std::string path = TempFileWith(data);
    TIdMessage m;
    m.From.SetAddress("a@b.test");
    // With an attachment present the body lines are sent as a first part of their own, marked
    // text/plain and 7bit, and are still dot-stuffed.
    m.Body = {"see the file", ".end"};
    auto* a = new TIdAttachment(&m.PartList, path);
    // Only the part after the slash may appear in the name and filename fields, so the receiver
    // sees report.bin without a directory.
    a->AttachName = "dir/report.bin";
    a->ExtraHeaders.Add("X-Note: kept");
    Written w = Write(m);
    const std::string b = "=_NextPart_2rfkwdrksadvnqw3nerasdf";
    EXPECT_EQ(w.body, Lines({"This is a multi-part message in MIME format", "", "--" + b,
                             "Content-Type: text/plain", "Content-Transfer-Encoding: 7bit", "", "see the file",
                             "..end", "", "--" + b, "Content-Type: application/octet-stream;",
                             "        name=\"report.bin\"", "Content-Transfer-Encoding: base64",
                             "Content-Disposition: attachment;", "        filename=\"report.bin\"",
                             "X-Note: kept", "", plat::Base64Encode(data.substr(0, 57)),
                             plat::Base64Encode(data.substr(57)), "", "--" + b + "--"}));
    EXPECT_EQ(w.statuses, (std::vector<std::string>{"Encoding text", "Encoding attachment"}));
    std::remove(path.c_str());
}

TEST(MessageWriter, LineBreaksInPartHeadersStayInsideTheirField)
{
    const std::string path = TempFileWith("x");
    TIdMessage m;
    m.From.SetAddress("a@b.test");
    auto* t = new TIdText(&m.PartList, std::vector<std::string>{"text"});
    // Written out as it stands, this value would end the X-Note field and begin a Bcc field of its
    // own.
    t->ExtraHeaders.Add("X-Note: a\r\nBcc: evil@x");
    auto* a = new TIdAttachment(&m.PartList, path);
    a->AttachName = "report\r\nX-Evil.bin";
    a->ExtraHeaders.Add("Content-ID: <c1>\nBcc: evil@x");
    Written w = Write(m);
    for (const std::string& line : plat::SplitLines(w.header + w.body)) {
        // Searching backwards from position 0 can match only at the start of the line, so 0 means
        // that the line begins with the text. The same words further inside a field are allowed.
        EXPECT_NE(line.rfind("Bcc", 0), 0u) << line;
        EXPECT_NE(line.rfind("X-Evil", 0), 0u) << line;
    }
    // The CR and the LF are each replaced by a blank, which is why two blanks stand here, while
    // the lone LF in the Content-ID value below leaves one.
    EXPECT_NE(w.body.find("\r\nX-Note: a  Bcc: evil@x\r\n"), std::string::npos);
    EXPECT_NE(w.body.find("\r\n        name=\"report  X-Evil.bin\"\r\n"), std::string::npos);
    EXPECT_NE(w.body.find("\r\nContent-ID: <c1> Bcc: evil@x\r\n"), std::string::npos);
    std::remove(path.c_str());
}

TEST(MessageWriter, SingleTextPartBesideAnAttachmentIsWrittenAndRelatedPartsChangeTheBoundary)
{
    const std::string path = TempFileWith("img");
    TIdMessage m;
    m.From.SetAddress("a@b.test");
    new TIdText(&m.PartList, std::vector<std::string>{"the only text"});
    auto* a = new TIdAttachment(&m.PartList, path);
    // The Content-ID makes the attachment a related part, and this alone moves the message from
    // multipart/mixed to multipart/related with another boundary.
    a->ExtraHeaders.Add("Content-ID: <img1>");
    Written w = Write(m);
    const std::string rel = "=_NextPart_2relrfksadvnqwdrkw3nerasdf";
    const std::string alt = "=_NextPart_2altrfkwdrksadvnqw3nerasdf";
    EXPECT_NE(w.header.find("multipart/related"), std::string::npos);
    // The text sits in an alternative block nested in the related one, each with its own boundary.
    // The inner block must be closed with its "--" line before the outer boundary introduces the
    // attachment.
    const std::string expectStart = Lines({"This is a multi-part message in MIME format", "", "--" + rel,
                                           "Content-Type: multipart/alternative; ",
                                           "        boundary=\"" + alt + "\"", "", "--" + alt,
                                           "Content-Type: text/plain",
                                           "Content-Transfer-Encoding: quoted-printable", "", "the only text", "",
                                           "", "--" + alt + "--", "", "--" + rel});
    // Only the start is compared here and only the tail below, so the attachment's type and name
    // lines, which depend on the temporary path, are left out.
    EXPECT_EQ(w.body.substr(0, expectStart.size()), expectStart);
    EXPECT_NE(w.body.find("Content-ID: <img1>\r\n\r\n" + plat::Base64Encode("img") + "\r\n\r\n--" + rel + "--\r\n"),
              std::string::npos);
    std::remove(path.c_str());
}

TEST(MessageWriter, UuEncodingWritesBodyThenBeginBlocks)
{
    // A UU line carries up to 45 bytes, so 100 bytes make lines of 45, 45 and 10.
    const std::string data(100, 'z');
    const std::string path = TempFileWith(data);
    TIdMessage m;
    m.SetEncoding(meUU);
    m.From.SetAddress("a@b.test");
    m.Body = {"text first"};
    auto* a = new TIdAttachment(&m.PartList, path);
    a->AttachName = "z.txt";
    Written w = Write(m);
    EXPECT_EQ(w.header.find("MIME-Version"), std::string::npos);
    auto lines = plat::SplitLines(w.body);
    // The count is checked fatally because the lines are then read by index.
    ASSERT_EQ(lines.size(), 9u) << w.body;
    EXPECT_EQ(lines[0], "text first");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "begin 660 z.txt");
    // The first character of a UU line is its byte count plus 32: 45 gives 'M' and 10 gives '*'.
    // The line with a lone backquote stands for zero bytes and comes before "end".
    EXPECT_EQ(lines[3][0], 'M');
    EXPECT_EQ(lines[4][0], 'M');
    EXPECT_EQ(lines[5][0], '*');
    EXPECT_EQ(lines[6], "`");
    EXPECT_EQ(lines[7], "end");
    EXPECT_EQ(lines[8], "");

    // A text part cannot be sent under UU: refused before any body line.
    new TIdText(&m.PartList, std::vector<std::string>{"x"});
    std::string sent;
    TIdDataStream out([&](std::string_view b) { sent.append(b); });
    TIdMessageWriter writer(out);
    EXPECT_THROW(writer.WriteMessage(m, false), EIdMessageException);
    out.Finish();
    // Nothing at all was sent, not even a header line, so the refusal comes before the writer's
    // first output and no half message is left on the wire.
    EXPECT_EQ(sent, "");
    std::remove(path.c_str());
}

TEST(MessageWriter, MissingAttachmentFileRaisesTheFileOpenError)
{
    TIdMessage m;
    m.From.SetAddress("a@b.test");
    // Adding the part must not raise although the file does not exist; the error is expected only
    // when the message is written and the file is needed.
    new TIdAttachment(&m.PartList, "/nonexistent/dir/file.bin");
    std::string sent;
    TIdDataStream out([&](std::string_view b) { sent.append(b); });
    TIdMessageWriter writer(out);
    EXPECT_THROW(writer.WriteMessage(m, false), EFOpenError);
}

} // namespace
