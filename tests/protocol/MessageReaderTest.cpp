// The message reader and its part decoders, fed the lines a POP3 server
// sends after RETR or TOP: from memory, and one byte at a time over a
// socketpair, which must give the same model.
#include "protocol/IdMessageClient.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/CodePage.h"
#include "platform/Codecs.h"
#include "protocol/IdGlobal.h"
#include "protocol/IdMessage.h"
#include "protocol/IdMessageDecoderMIME.h"
#include "tests/protocol/MessageDump.h"

using namespace testmsg;

namespace {

// A reader over given bytes.
class Reader : public TIdMessageClient {
public:
    using TIdMessageClient::BeginMessage;
    using TIdMessageClient::SkipToMessageEnd;
};

// Reads one RETR reply body (header block, then body) from the bytes.
void ReadWhole(Reader& r, TIdMessage& m)
{
    // An empty string back from ReadHeaderBlock means the header block ended at its blank line and
    // a body follows. Anything else is the end line itself, so the body must not be read: the next
    // line would already belong to another reply.
    r.BeginMessage();
    try {
        if (r.ReadHeaderBlock(m, "").empty())
            r.ReadBodyBlock(m, ".");
    } catch (...) {
        // A part that fails to decode leaves the rest of the message unread. Reading on to the end
        // line before rethrowing keeps the connection usable, so the next ReceiveLine gives the
        // following reply and not leftover body text.
        r.SkipToMessageEnd();
        throw;
    }
}

// Reads a message from a buffer, with no socket behind it, and returns its dump. With `after`
// given, it also takes the line behind the end line, which shows that reading stopped exactly
// there: neither short of it nor one line too far.
std::string ReadFromMemory(const std::string& bytes, TIdMessage& m, std::string* after = nullptr)
{
    Reader r;
    r.AdoptBuffer(bytes);
    ReadWhole(r, m);
    if (after)
        *after = r.IsConnected() ? r.ReceiveLine() : std::string();
    // Dump asks every attachment for its path, which makes one that is still held in memory write
    // its file. A test that counts files in the temp folder must therefore read without this
    // helper.
    return Dump(m);
}

// Gives the reader the same bytes through a socket, one per write, so that a line, a CR LF pair or
// the end line can arrive split between two reads.
std::string ReadByteByByte(const std::string& bytes, TIdMessage& m)
{
    int sv[2];
    EXPECT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
    // The writer needs its own thread: a message bigger than the socket's buffer would block it
    // until someone reads, and the reader below runs on this thread.
    std::thread feeder([&] {
        for (char c : bytes)
            if (::write(sv[1], &c, 1) != 1)
                break;
    });
    Reader r;
    // The writing end stays open until the message has been read, so a reader that wants more than
    // the message sees no end of stream. The timeout turns that wait into an error and not a hang.
    r.ReadTimeout = 5000;
    r.AdoptSocket(sv[0]);
    ReadWhole(r, m);
    // The writer must be finished before its descriptor is closed below, as it may still be
    // sending bytes through it.
    feeder.join();
    ::close(sv[1]);
    return Dump(m);
}

} // namespace

TEST(MessageReader, PlainBodyKeepsItsLinesWithTheDotRulesOfTheReader)
{
    TIdMessage m;
    std::string after;
    // Outside a part only a doubled leading dot loses one: "..x" becomes ".x" and ".." becomes
    // ".", while the unstuffed ".y" stays as it is. A lone "." ends the message, and the blank
    // line before "last" is kept.
    ReadFromMemory(Crlf("Subject: s\nX-A: 1\n  cont\n\nbody\n..x\n.y\n..\n\nlast\n.\n+OK next\n"), m, &after);
    // The raw list keeps the continuation as a line of its own with its leading blanks; joining
    // happens only when a value is looked up.
    EXPECT_EQ((std::vector<std::string>{"Subject: s", "X-A: 1", "  cont"}), m.RawHeaders.Lines());
    EXPECT_EQ((std::vector<std::string>{"body", ".x", ".y", ".", "", "last"}), m.Body);
    EXPECT_EQ(0, m.PartList.Count());
    EXPECT_EQ("s", m.Subject);
    EXPECT_EQ("+OK next", after);
}

TEST(MessageReader, HeaderBlockUnderTopAndUnderRetr)
{
    {
        Reader r;
        // With "." as the end mark, as after TOP, the empty line does not end the block: reading
        // goes on to the "." and takes it. The empty line is not stored among the headers.
        r.AdoptBuffer(Crlf("Subject: a\n\tb\n\n.\nnext\n"));
        TIdMessage m;
        EXPECT_EQ(".", r.ReadHeaderBlock(m, "."));
        EXPECT_EQ((std::vector<std::string>{"Subject: a", "\tb"}), m.RawHeaders.Lines());
        EXPECT_EQ("a b", m.Subject);
        EXPECT_EQ("next", r.ReceiveLine());
    }
    {
        // The message ends before any empty line: no body is read.
        Reader r;
        r.AdoptBuffer(Crlf("Subject: a\n.\nnext\n"));
        TIdMessage m;
        // The caller wants the block to end at an empty line, but the end line comes first and is
        // returned. That is the non-empty result on which ReadWhole skips the body.
        EXPECT_EQ(".", r.ReadHeaderBlock(m, ""));
        EXPECT_EQ("next", r.ReceiveLine());
    }
}

TEST(MessageReader, RealFixturesGiveTheSameModelWholeAndByteByByte)
{
    const char* names[] = {
        "plain_with_dot_lines.eml",         "multipart_qp_text_and_base64_attachment.eml",
        "nested_alternative_with_pdf.eml",  "uuencoded_photo_in_plain_body.eml",
        "multipart_with_own_8BIT_encoding.eml", "whole_body_base64.eml",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string retr = AsRetr(Fixture(name));
        TIdMessage whole, slow;
        // Each way of reading fills its own message, so the attachments lie in different files.
        // The dumps can still be equal because they hold the files' bytes and not their paths.
        std::string a = ReadFromMemory(retr, whole);
        std::string b = ReadByteByByte(retr, slow);
        EXPECT_EQ(a, b);
        // Guards against an empty pass: a fixture that can't be opened reads as no bytes, and both
        // models would then be empty and equal.
        EXPECT_FALSE(whole.RawHeaders.Lines().empty());
    }
}

TEST(MessageReader, MultipartWithQuotedPrintableTextAndBase64Attachment)
{
    TIdMessage m;
    ReadFromMemory(AsRetr(Fixture("multipart_qp_text_and_base64_attachment.eml")), m);
    // Text before the first boundary and after the closing one goes to the message body; what
    // stands between boundaries goes to the part list.
    EXPECT_EQ((std::vector<std::string>{"This is the preamble.", "The epilogue."}), m.Body);
    ASSERT_EQ(2, m.PartList.Count());
    auto* text = dynamic_cast<TIdText*>(m.PartList.PartAt(0));
    ASSERT_NE(nullptr, text);
    EXPECT_EQ("text/plain; charset=gb2312", text->ContentType());
    EXPECT_EQ("quoted-printable", text->ContentTransfer());
    ASSERT_EQ(2u, text->TextLines.size());
    // The expected text is given as raw bytes: decoding the part undoes the transfer encoding but
    // leaves the characters in the charset the part names.
    EXPECT_EQ(std::string("\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7 = equals and a long line ") + std::string(80, 'x'),
              text->TextLines[0]);
    EXPECT_EQ(".dot line in qp", text->TextLines[1]);
    auto* att = dynamic_cast<TIdAttachment*>(m.PartList.PartAt(1));
    ASSERT_NE(nullptr, att);
    EXPECT_EQ("a.txt", att->AttachName);
    EXPECT_EQ("attachment; filename=a.txt", att->PartDisposition());
    EXPECT_TRUE(att->OwnsSavedFile);
    std::string expect;
    for (int i = 0; i < 3; ++i)
        expect += "Attachment text, line one.\r\nLine two.\r\n";
    EXPECT_EQ(expect, FileBytes(att->SavedPath));
    // Copied so that the last check needn't touch the part again once ClearMessage has run.
    // Clearing the message must also remove the files its attachments own.
    const std::string path = att->SavedPath;
    // Each boundary met on the way in must have been taken off again by its closing line.
    EXPECT_EQ(0, m.BoundaryStack.Count());
    m.ClearMessage();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(MessageReader, NestedMultipartAndUuencodedBlocks)
{
    TIdMessage nested;
    ReadFromMemory(AsRetr(Fixture("nested_alternative_with_pdf.eml")), nested);
    ASSERT_EQ(4, nested.PartList.Count());   // alternative preamble, plain, html, pdf
    auto* plain = dynamic_cast<TIdText*>(nested.PartList.PartAt(1));
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ("text/plain; charset=\"us-ascii\"", plain->ContentType());
    EXPECT_EQ(std::vector<std::string>{"Plain alternative."}, plain->TextLines);
    auto* html = dynamic_cast<TIdText*>(nested.PartList.PartAt(2));
    ASSERT_NE(nullptr, html);
    EXPECT_EQ("..<p>dotted</p></body></html>", html->TextLines.at(1));
    auto* pdf = dynamic_cast<TIdAttachment*>(nested.PartList.PartAt(3));
    ASSERT_NE(nullptr, pdf);
    EXPECT_EQ("r e p.pdf", pdf->AttachName);
    EXPECT_EQ(1024u, FileBytes(pdf->SavedPath).size());

    TIdMessage uu;
    ReadFromMemory(AsRetr(Fixture("uuencoded_photo_in_plain_body.eml")), uu);
    ASSERT_EQ(1, uu.PartList.Count());
    auto* photo = dynamic_cast<TIdAttachment*>(uu.PartList.PartAt(0));
    ASSERT_NE(nullptr, photo);
    EXPECT_EQ("photo.jpg", photo->AttachName);
    // A uuencoded block has no header lines, so the part gets its name from the "begin" line and
    // its content type stays empty.
    EXPECT_EQ("", photo->ContentType());
    std::string bytes = FileBytes(photo->SavedPath);
    ASSERT_EQ(300u, bytes.size());
    // Byte i of the picture is i * 37 modulo 256. For the last one, 299 * 37 = 11063, which leaves
    // 55; together with the size this shows that the final, shorter line was decoded to its end.
    EXPECT_EQ(static_cast<char>((299 * 37) % 256), bytes[299]);
    // The lines around the block stay in the body in their order. A line that merely resembles a
    // block's start, here with a four-digit mode, is kept as text and opens no part.
    EXPECT_EQ((std::vector<std::string>{"Here is the photo.", "Text after the block.", "begin 0644 not-a-block.txt"}),
              uu.Body);
}

TEST(MessageReader, MultipartWithIdentityOwnEncodingIsReadPartByPart)
{
    // These three encodings leave the bytes unchanged, so the parts of a multipart must still be
    // split and decoded one by one. The mixed spelling checks that case doesn't matter.
    for (const char* te : {"7bit", "8BIT", "Binary"}) {
        SCOPED_TRACE(te);
        TIdMessage m;
        ReadFromMemory(Crlf(std::string("Content-Type: multipart/mixed; boundary=b\nContent-Transfer-Encoding: ") + te +
                            "\n\npre\n--b\nContent-Type: text/plain\n\nhello\n--b\n"
                            "Content-Disposition: attachment; filename=\"n.txt\"\nContent-Transfer-Encoding: base64\n\n"
                            "bm90ZXM=\n--b--\n.\n"),
                       m);
        ASSERT_EQ(2, m.PartList.Count());
        EXPECT_EQ("text/plain", m.PartList.PartAt(0)->ContentType());
        auto* a = dynamic_cast<TIdAttachment*>(m.PartList.PartAt(1));
        ASSERT_NE(nullptr, a);
        EXPECT_EQ("n.txt", a->AttachName);
        EXPECT_EQ("notes", FileBytes(a->SavedPath));
    }
}

TEST(MessageReader, WholeBodyEncodedBodies)
{
    TIdMessage text;
    ReadFromMemory(AsRetr(Fixture("whole_body_base64.eml")), text);
    ASSERT_EQ(1, text.PartList.Count());
    auto* t = dynamic_cast<TIdText*>(text.PartList.PartAt(0));
    ASSERT_NE(nullptr, t);
    // The part is made from the whole body and has no header lines of its own, so its content type
    // is empty.
    EXPECT_EQ("", t->ContentType());
    ASSERT_EQ(2u, t->TextLines.size());
    EXPECT_EQ(std::string("\xB5\xDA\xB6\xFE\xD0\xD0"), t->TextLines[1]);

    TIdMessage bin;
    // The two lines decode to 00 01 02 and FF. With no part headers to look at, the file name
    // comes from the message's own Content-Type.
    ReadFromMemory(Crlf("Content-Type: application/octet-stream; name=a.bin\nContent-Transfer-Encoding: BASE64\n\n"
                        "AAEC\n/w==\n.\n"),
                   bin);
    ASSERT_EQ(1, bin.PartList.Count());
    auto* a = dynamic_cast<TIdAttachment*>(bin.PartList.PartAt(0));
    ASSERT_NE(nullptr, a);
    EXPECT_EQ("a.bin", a->AttachName);
    // The length is passed because the first byte is NUL; built from the pointer alone, the
    // expected string would be empty.
    EXPECT_EQ(std::string("\x00\x01\x02\xFF", 4), FileBytes(a->SavedPath));
}

TEST(MessageReader, EndLineInsideAPartEndsTheMessageWithoutAnotherRead)
{
    // Neither message closes what it opened: the first lacks the closing boundary, the second the
    // block's "end" line. The "." is therefore met by the part's decoder and not by the loop over
    // the plain body.
    const std::string bodies[] = {
        "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\npart text\n..\n.\n",
        "Subject: u\n\nbegin 644 f.bin\n" + plat::UuEncodeLine(plat::UuAlphabet::Uue, std::string(45, 'q')) + "\n.\n",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        TIdMessage m;
        std::string after;
        ReadFromMemory(Crlf(body + "+OK next\n"), m, &after);
        // If the end line seen inside the part weren't passed on, the body loop would look for
        // another one and swallow this reply.
        EXPECT_EQ("+OK next", after);
        ASSERT_EQ(1, m.PartList.Count());
    }
    // The plain body test above keeps ".y" whole; inside a part ".x" loses its dot.
    TIdMessage m;
    ReadFromMemory(Crlf("Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\none\n..\n.x\n.\n"),
                   m);
    ASSERT_EQ(1, m.PartList.Count());
    // Inside a part every leading dot goes, a stuffed ".." included.
    EXPECT_EQ((std::vector<std::string>{"one", ".", "x"}), dynamic_cast<TIdText*>(m.PartList.PartAt(0))->TextLines);
}

TEST(MessageReader, PartFileNamesAndKinds)
{
    // The first two fields are the part's Content-Type and Content-Disposition values, the others
    // the expected outcome. Some rules the rows fix: a file name in the disposition wins over a
    // name in the type, the starred form wins over the plain one, sections are joined by number
    // and not by position, and an encoded CR or LF turns into a blank.
    struct Row {
        const char* ct;
        const char* cd;
        TIdMessageDecoderPartKind kind;
        const char* name;
    } rows[] = {
        {"text/plain", "attachment; filename=a.txt; size=5", FilePart, "a.txt; size=5"},
        {"text/plain", "attachment; filename=\"my file.txt\"", FilePart, "my file.txt"},
        {"application/pdf; name=r.pdf", "", FilePart, "r.pdf"},
        {"application/pdf", "attachment", FilePart, ""},
        {"text/plain", "inline; filename=x.txt", TextPart, ""},
        {"application/pdf", "ATTACHMENT", FilePart, ""},
        {"application/pdf", "attachment ;filename=x", TextPart, ""},
        // Encoded names become GBK text in every charset, and so does the
        // RFC 2231 form, whole or in sections (names in UTF-8 here).
        {"text/plain", "attachment; filename==?iso-8859-1?q?caf=E9.txt?=", FilePart, "café.txt"},
        {"text/plain", "attachment; filename==?GB2312?B?1tA=?=", FilePart, "中"},
        {"application/pdf", "attachment; filename=\"=?GB2312?B?sai45i5wZGY=?=\"", FilePart, "报告.pdf"},
        {"application/pdf; name=\"=?GB2312?B?sai45i5wZGY=?=\"", "", FilePart, "报告.pdf"},
        {"application/pdf", "attachment; filename=\"=?UTF-8?B?5oql5Lu3?= =?UTF-8?Q?.pdf?=\"", FilePart, "报价.pdf"},
        {"application/pdf", "attachment; filename=\"=?utf-8?Q?a=0Db.pdf?=\"", FilePart, "a b.pdf"},
        {"application/pdf", "attachment; filename*=UTF-8''%E6%8A%A5%E4%BB%B7.pdf", FilePart, "报价.pdf"},
        {"application/pdf", "attachment;\tFILENAME*=utf-8'zh-cn'%E6%8A%A5%E4%BB%B7.pdf", FilePart, "报价.pdf"},
        {"application/pdf", "attachment; filename*0*=UTF-8''%E6%8A%A5; filename*1*=%E4%BB%B7; filename*2=\".pdf\"",
         FilePart, "报价.pdf"},
        {"application/pdf", "attachment; filename*1=\"b.pdf\"; filename*0=\"long a \"", FilePart, "long a b.pdf"},
        {"application/pdf", "attachment; filename*=gb2312''%B1%A8%B8%E6.pdf", FilePart, "报告.pdf"},
        {"application/pdf", "attachment; filename*=''a%20b.pdf", FilePart, "a b.pdf"},
        {"application/pdf", "attachment; filename=\"plain.pdf\"; filename*=UTF-8''%E6%8A%A5.pdf", FilePart, "报.pdf"},
        {"application/pdf; name*=UTF-8''%E6%8A%A5.pdf", "", FilePart, "报.pdf"},
        {"application/pdf; name*=UTF-8''%E6%8A%A5.pdf", "attachment; filename=\"b.pdf\"", FilePart, "b.pdf"},
        {"application/pdf", "attachment; filename*=UTF-8''a%0D%0Ab.pdf", FilePart, "a  b.pdf"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.ct) + " / " + r.cd);
        TIdMessage m;
        // A new decoder for each row, so that no kind or name is carried over from the row before.
        // The headers are passed directly and no message lines are read.
        TIdMessageDecoderMIME d(m);
        d.PartKindFromHeaders(r.ct, r.cd);
        EXPECT_EQ(r.kind, d.PartKind);
        // The names are written readably in the table and turned into GBK here, since that is the
        // form the decoder must deliver whatever charset the header used.
        EXPECT_EQ(plat::Gbk(r.name), d.DecodedName);
    }
}

TEST(MessageReader, PartHeaderLinesFoldedOrWithoutBlank)
{
    TIdMessage m;
    // The first part folds its type over two lines, which come back joined by one blank. The
    // second has no blank after the colon: its type reads as empty, and the part is still taken as
    // text.
    ReadFromMemory(Crlf("Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain;\n\tcharset=gb2312\n\n"
                        "x\n--b\nContent-Type:text/html\n\ny\n--b--\n.\n"),
                   m);
    ASSERT_EQ(2, m.PartList.Count());
    EXPECT_EQ("text/plain; charset=gb2312", m.PartList.PartAt(0)->ContentType());
    EXPECT_EQ("", m.PartList.PartAt(1)->ContentType());
    EXPECT_EQ("TIdText", m.PartList.PartAt(1)->ClassName());
}

TEST(MessageReader, BrokenContentRaisesAfterReadingToTheEndAndLeavesNoFile)
{
    // The first row's "QUJDR" has five characters where base64 needs groups of four. In the next
    // two, the line after "begin" is a short one or empty, from which the scheme can't be told.
    // The last message ends within the part's headers, before its kind is known.
    struct Row {
        const char* body;
        const char* error;
        int partsBefore;
    } rows[] = {
        {"Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nok\n--b\n"
         "Content-Disposition: attachment; filename=z\nContent-Transfer-Encoding: base64\n\nQUJDR\nmore\n--b--\n.\n",
         "Uneven size in DecodeToStream.", 1},
        {"Subject: u\n\nbegin 644 small.txt\n#0V%T\nend\nafter\n.\n", "Unrecognized UUE encoding scheme.", 0},
        {"Subject: u\n\nbegin 644 e.txt\n\nM0V%T\nend\n.\n", "Unrecognized UUE encoding scheme.", 0},
        {"Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n.\n",
         "Unknown Message Part Type.", 0},
    };
    const std::string folder = TempFolder();
    // Counting before and after lets files left by earlier runs stay in the folder, but another
    // process that writes there during the test would upset the numbers.
    auto count = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            n += e.is_regular_file();
        return n;
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.error);
        const int before = count();
        TIdMessage m;
        std::string after;
        // The reader is kept here, and ReadFromMemory not used, because it must still be at hand
        // after the exception to read the next reply.
        Reader reader;
        reader.AdoptBuffer(Crlf(std::string(r.body) + "+OK next\n"));
        try {
            ReadWhole(reader, m);
            // FAIL() returns from the test, so a row that raises nothing also stops the rows after
            // it.
            FAIL();
        } catch (const EIdException& e) {
            EXPECT_STREQ(r.error, e.what());
        }
        // Parts finished before the failure stay in the list; the one that failed is not added.
        EXPECT_EQ(r.partsBefore, m.PartList.Count());
        EXPECT_EQ("+OK next", reader.ReceiveLine());
        m.ClearMessage();
        EXPECT_EQ(before, count());
    }
}

TEST(MessageReader, XxencodedBlockWithFillLineAndDotStuffing)
{
    // Ninety bytes make two full lines, as each carries 45.
    std::string data(90, '\0');
    for (int i = 0; i < 90; ++i)
        data[i] = static_cast<char>(i * 11);
    std::string block = "begin 644 x.bin\n";
    for (int i = 0; i < 90; i += 45) {
        std::string line = plat::UuEncodeLine(plat::UuAlphabet::Xxe, data.substr(i, 45));
        block += (line[0] == '.' ? "." : "") + line + "\n";
    }
    TIdMessage m;
    // The lines "~" and "+" must add no bytes to the file; "+" is the zero of this alphabet and so
    // announces an empty line. "END" in capitals closes the block too, and "after" goes to the
    // body again.
    ReadFromMemory(Crlf("Subject: x\n\n" + block + "~\n+\nEND\nafter\n.\n"), m);
    ASSERT_EQ(1, m.PartList.Count());
    auto* a = dynamic_cast<TIdAttachment*>(m.PartList.PartAt(0));
    ASSERT_NE(nullptr, a);
    EXPECT_EQ("x.bin", a->AttachName);
    EXPECT_EQ(data, FileBytes(a->SavedPath));
    EXPECT_EQ(std::vector<std::string>{"after"}, m.Body);
}

TEST(MessageReader, DashDashLineIsABodyLineWhileNoBoundaryIsKnown)
{
    // A signature separator that lost its trailing blank is common; with no
    // boundary known it must neither fail the message nor split its text.
    struct Row {
        // With an empty boundary name, "--" would open a part and "----" would close it. The
        // second row is laid out exactly like such a part, header line and blank line included,
        // and must still come out as plain text.
        const char* message;
        std::vector<std::string> body;
    } rows[] = {
        {"Subject: x\n\nhello\n--\nBob\n.\n", {"hello", "--", "Bob"}},
        {"Subject: x\n\nbefore\n--\nX-Note: head\n\ncontent\n----\nafter\n.\n",
         {"before", "--", "X-Note: head", "", "content", "----", "after"}},
        {"Content-Transfer-Encoding: 8bit\n\nhello\n--\nBob\n.\n", {"hello", "--", "Bob"}},
        // After the closing boundary no boundary is known either.
        {"Content-Type: multipart/mixed; boundary=b\n\npre\n--b\nContent-Type: text/plain\n\nx\n--b--\n--\nepi\n.\n",
         {"pre", "--", "epi"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.message);
        TIdMessage m;
        std::string after;
        EXPECT_NO_THROW(ReadFromMemory(Crlf(std::string(r.message) + "+OK next\n"), m, &after));
        EXPECT_EQ(r.body, m.Body);
        EXPECT_EQ("+OK next", after);
    }

    // Inside a body that is quoted-printable as a whole, "--" and "----" are
    // text of the one part.
    TIdMessage qp;
    // The "=" at the end of "hello=" is a soft line break, so the six encoded lines give five
    // lines of text.
    ReadFromMemory(Crlf("Content-Transfer-Encoding: quoted-printable\n\nhello=\n world\n--\nBob\n----\nend\n.\n"), qp);
    ASSERT_EQ(1, qp.PartList.Count());
    EXPECT_EQ((std::vector<std::string>{"hello world", "--", "Bob", "----", "end"}),
              dynamic_cast<TIdText*>(qp.PartList.PartAt(0))->TextLines);
}

TEST(MessageReader, SinglePartBodyUnder8bitIsReadWholeFromABoundaryLine)
{
    // Only a multipart message reads its parts one by one under 8bit or
    // binary; a single-part message with a boundary parameter takes the
    // part's header lines as its text.
    for (const char* te : {"8bit", "binary"}) {
        SCOPED_TRACE(te);
        TIdMessage m;
        ReadFromMemory(Crlf(std::string("Content-Type: text/plain; boundary=b\nContent-Transfer-Encoding: ") + te +
                            "\n\npre\n--b\nContent-Type: text/html\n\nx\n.\n"),
                       m);
        EXPECT_EQ(std::vector<std::string>{"pre"}, m.Body);
        ASSERT_EQ(1, m.PartList.Count());
        auto* t = dynamic_cast<TIdText*>(m.PartList.PartAt(0));
        ASSERT_NE(nullptr, t);
        // The type inside the body is not read as a header, so the part has none; that line shows
        // up as the first line of text below.
        EXPECT_EQ("", t->ContentType());
        EXPECT_EQ((std::vector<std::string>{"Content-Type: text/html", "", "x"}), t->TextLines);
    }
}

TEST(MessageReader, TextPartLinesEndAtCrLfCrOrLfAndTheTextAtNul)
{
    // The decoded text arrives a base64 line at a time, so a CR at the end
    // of one line and an LF at the start of the next are one line end.
    struct Row {
        // Each string is the encoding of one separate piece. "ab\r" followed by "\nc" gives two
        // lines and not three, while "a\r" followed by "\rb" gives an empty line between, as two
        // CRs are two line ends.
        std::vector<std::string> encodedLines;
        // A line end closes a line and doesn't open another: "a\r\n\r\n" gives "a" and one empty
        // line. After a NUL the rest is dropped, later encoded lines included, so "more" never
        // appears. No data at all still makes a part, with no lines.
        std::vector<std::string> lines;
    } rows[] = {
        {{plat::Base64Encode("ab\r"), plat::Base64Encode("\nc")}, {"ab", "c"}},
        {{plat::Base64Encode("a\rb\nc\r\n")}, {"a", "b", "c"}},
        {{plat::Base64Encode("a\r\n\r\n")}, {"a", ""}},
        {{plat::Base64Encode("\n")}, {""}},
        {{plat::Base64Encode("a\r"), plat::Base64Encode("\rb")}, {"a", "", "b"}},
        {{plat::Base64Encode("a\r\nb"), plat::Base64Encode(std::string_view("c\0d\r\n", 5)), plat::Base64Encode("more")}, {"a", "bc"}},
        {{}, {}},
    };
    for (const Row& r : rows) {
        std::string message = "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n"
                              "Content-Transfer-Encoding: base64\n\n";
        for (const std::string& l : r.encodedLines)
            message += l + "\n";
        message += "--b--\n.\n";
        SCOPED_TRACE(message);
        TIdMessage m;
        ReadFromMemory(Crlf(message), m);
        ASSERT_EQ(1, m.PartList.Count());
        EXPECT_EQ(r.lines, dynamic_cast<TIdText*>(m.PartList.PartAt(0))->TextLines);
    }
}

TEST(MessageReader, SmallAttachmentIsHeldUntilItsPathIsAskedFor)
{
    const std::string folder = TempFolder();
    auto count = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            n += e.is_regular_file();
        return n;
    };
    // Builds a message with one base64 attachment. 57 bytes are a multiple of three and give 76
    // characters, so only the last line can carry padding. `after` is put between the data and the
    // closing boundary, where a broken line can be added.
    auto message = [](const std::string& data, const std::string& after) {
        std::string body = "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
                           "Content-Disposition: attachment; filename=d.bin\nContent-Transfer-Encoding: base64\n\n";
        for (std::size_t i = 0; i < data.size(); i += 57)
            body += plat::Base64Encode(data.substr(i, 57)) + "\n";
        return Crlf(body + after + "--b--\n.\n");
    };
    // The model is read without a dump, which would ask for every path.
    auto read = [](const std::string& bytes, TIdMessage& m) {
        Reader r;
        r.AdoptBuffer(bytes);
        ReadWhole(r, m);
    };
    // The small attachment stays below the size up to which bytes are held in memory; the large
    // one, over 1 MB, goes past it.
    std::string small(1000, 's'), large((1 << 20) + 4000, '\0');
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7);
    const int before = count();
    {
        // Read and cleared without anyone asking: no file was ever made.
        TIdMessage m;
        read(message(small, ""), m);
        EXPECT_EQ(before, count());
        m.ClearMessage();
    }
    {
        TIdMessage m;
        read(message(small, ""), m);
        auto* a = dynamic_cast<TIdAttachment*>(m.PartList.PartAt(0));
        ASSERT_NE(nullptr, a);
        EXPECT_EQ(before, count());
        // The attachment counts as owner of its file even before there is one, so clearing the
        // message will remove the file whenever it is made.
        EXPECT_TRUE(a->OwnsSavedFile);
        const std::string path = a->SavedPath;   // now the file is written
        EXPECT_EQ(before + 1, count());
        EXPECT_EQ(small, FileBytes(path));
        EXPECT_EQ(path, a->SavedPath.WrittenPath());
        m.ClearMessage();
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    {
        // Past the bound the bytes go to their file while they are read.
        TIdMessage m;
        read(message(large, ""), m);
        auto* a = dynamic_cast<TIdAttachment*>(m.PartList.PartAt(0));
        ASSERT_NE(nullptr, a);
        // WrittenPath is asked here and not the path itself: asking for the path would write a
        // held attachment out, and the test could no longer tell that the file was already there.
        const std::string path = a->SavedPath.WrittenPath();
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(large, FileBytes(path));
        m.ClearMessage();
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(before, count());
    }
    {
        // A large attachment that fails part-way leaves no file.
        TIdMessage m;
        // The five-character line comes after all the good data, so the failure strikes when the
        // bytes have already begun to go to a file. That file must be removed with the part.
        EXPECT_THROW(read(message(large, "QUJDR\n"), m), EIdException);
        EXPECT_EQ(0, m.PartList.Count());
        EXPECT_EQ(before, count());
    }
}
