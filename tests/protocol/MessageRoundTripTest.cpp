// What the writer sends reads back, through the POP3 client's reader, into
// the same parts and bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "protocol/IdMessage.h"
#include "protocol/IdMessageWriter.h"
#include "protocol/IdPOP3.h"
#include "tests/servers/FakeServer.h"

namespace {

// The generator is seeded with a fixed number and std::mt19937 is fully specified, so a given size
// and seed yield the same bytes on every run and a failure can be repeated. The low eight bits of
// a draw can be anything from 0 to 255, so NUL, CR and LF may turn up in the data.
std::string RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(gen() & 0xFF);
    return s;
}

// The stream is a temporary whose destructor flushes and closes the file before the path is
// returned. Binary mode keeps line-end bytes as they are. The caller has to remove the file.
std::string TempFileWith(const std::string& bytes)
{
    std::string path = plat::NewTempFile();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// EXPECT rather than ASSERT, because ASSERT macros need a function that returns void. A failed
// read is reported with its path and the test goes on.
std::string FileBytes(const std::string& path)
{
    std::string bytes;
    EXPECT_TRUE(plat::ReadWholeFile(path, bytes)) << path;
    return bytes;
}

// The blank lines that separate a part from the next boundary read back as
// part of its text; they are the format's, not the text's.
std::vector<std::string> WithoutTrailingEmpty(std::vector<std::string> lines)
{
    // Empty lines inside the text stay: {"a", "", "b", "", ""} becomes {"a", "", "b"}.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// Collects the message as the writer would send it. The string is declared before the stream, so
// it outlives the lambda's reference to it, and Finish runs before the return so that whatever it
// still hands over is included.
std::string WriteToText(TIdMessage& m)
{
    std::string sent;
    TIdDataStream out([&](std::string_view b) { sent.append(b); });
    TIdMessageWriter writer(out);
    writer.WriteMessage(m, false);
    out.Finish();
    return sent;
}

// Serves the written bytes as the answer to RETR and reads them back.
void ReadBack(const std::string& written, TIdMessage& into)
{
    testsrv::FakeServer s;
    // In POP3 a line holding a single "." ends a multi-line answer. The message is put in as
    // written, so it has to end in a line break, and its own dot lines must already be escaped by
    // the writer.
    s.SendLine("+OK ready")
        .Expect("USER u")
        .SendLine("+OK")
        .Expect("PASS p")
        .SendLine("+OK")
        .Expect("RETR 1")
        .Send("+OK message follows\r\n" + written + ".\r\n")
        .Expect("QUIT")
        .SendLine("+OK bye");
    s.Start();
    TIdPOP3 pop;
    pop.Host = "127.0.0.1";
    pop.Port = s.Port();
    pop.ReadTimeout = 10000;
    pop.Username = "u";
    pop.Password = "p";
    pop.OpenConnection(-1);
    EXPECT_TRUE(pop.DownloadMessage(1, into));
    pop.CloseConnection();
    // Checked after the connection is closed, so the QUIT exchange is covered too. Comparing with
    // an empty vector prints the mismatches when it fails.
    EXPECT_EQ(s.Mismatches(), std::vector<std::string>{});
}

// The name is the one announced in the message, which differs from the name of the temporary file
// that holds the bytes.
struct AttachmentSpec {
    std::string name;
    std::string bytes;
};

TEST(MessageRoundTrip, MimeTextPartsAndAttachmentsReadBackUnchanged)
{
    // Lines that strain the encoding: leading dots, the "=" that quoted-printable uses as its
    // escape, a trailing blank and a tab. The long line has 80 characters, over the limit of 76; a
    // soft break after the 75 letters would put the dot first on the next line.
    const std::vector<std::string> plain = {plat::Gbk("你好，这是正文。"), ".x", "..", ".", "a=b",
                                            std::string(75, 'a') + ".tail", "trailing blank ", "\tTAB"};
    const std::vector<std::string> html = {"<html>", ".", "<p>" + plat::Gbk("中文") + "</p>", "</html>"};
    // The sizes leave 1, 2 and 0 bytes over in groups of three (1000 = 3 * 333 + 1, 59 = 3 * 19 +
    // 2), the cases base64 pads differently. The empty file must still arrive as an attachment.
    const std::vector<AttachmentSpec> files = {{"data.bin", RandomBytes(1000, 1)},
                                              {plat::Gbk("报告") + ".txt", RandomBytes(59, 2)},
                                              {"empty.dat", ""}};
    TIdMessage m;
    m.From.SetText("Zhang <zhang@example.com>");
    m.Recipients.AddAddress()->SetAddress("li@example.com");
    m.Subject = plat::Gbk("测试");
    auto* t1 = new TIdText(&m.PartList, plain);
    t1->SetContentType("text/plain; charset=gb2312");
    auto* t2 = new TIdText(&m.PartList, html);
    t2->SetContentType("text/html; charset=gb2312");
    // An 8bit part is sent without encoding its lines, so the lone "." in the HTML has to survive
    // through dot escaping alone.
    t2->SetContentTransfer("8bit");
    std::vector<std::string> paths;
    for (const auto& f : files) {
        paths.push_back(TempFileWith(f.bytes));
        auto* a = new TIdAttachment(&m.PartList, paths.back());
        // Replaces the name that the constructor takes from the temporary path.
        a->AttachName = f.name;
    }
    const std::string written = WriteToText(m);

    TIdMessage back;
    ReadBack(written, back);
    EXPECT_EQ(back.Recipients.AddressAt(0)->Address(), "li@example.com");
    std::vector<TIdText*> texts;
    std::vector<TIdAttachment*> attachments;
    // Sorting by type keeps the order within each list, so attachment i can be compared with
    // files[i] below.
    for (int i = 0; i < back.PartList.Count(); ++i) {
        TIdMessagePart* p = back.PartList.PartAt(i);
        if (auto* t = dynamic_cast<TIdText*>(p)) {
            // The multipart/alternative container reads as a part of its own.
            if (t->ContentType().rfind("multipart/", 0) != 0)
                texts.push_back(t);
        } else if (auto* a = dynamic_cast<TIdAttachment*>(p)) {
            attachments.push_back(a);
        }
    }
    // ASSERT, because the lines below index both entries.
    ASSERT_EQ(texts.size(), 2u) << written;
    EXPECT_EQ(texts[0]->ContentType(), "text/plain; charset=gb2312");
    // No transfer encoding was set on this part, so this is the writer's own choice.
    EXPECT_EQ(texts[0]->ContentTransfer(), "quoted-printable");
    EXPECT_EQ(WithoutTrailingEmpty(texts[0]->TextLines), plain);
    EXPECT_EQ(texts[1]->ContentType(), "text/html; charset=gb2312");
    EXPECT_EQ(WithoutTrailingEmpty(texts[1]->TextLines), html);
    ASSERT_EQ(attachments.size(), files.size()) << written;
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(attachments[i]->AttachName, files[i].name);
        // The folded parameter line joins with the blanks it was written with.
        EXPECT_EQ(attachments[i]->ContentType(), "application/octet-stream;        name=\"" + files[i].name + "\"");
        EXPECT_EQ(FileBytes(attachments[i]->SavedPath), files[i].bytes) << files[i].name;
    }
    // The sending parts were not marked as owners of these files, so the test removes them itself.
    for (const auto& p : paths)
        std::remove(p.c_str());
}

TEST(MessageRoundTrip, UuAndXxBlocksReadBackUnchanged)
{
    // Both encoders go through the same steps. The second file's 4500 bytes fill exactly 100 lines
    // of 45, so it ends without a short line, unlike the first.
    for (const char* encoder : {"UUE", "XXE"}) {
        // Sizes of 45 bytes and more: the reader takes a block by its first
        // line, which must be a full one. 59 bytes end in a 14-byte line,
        // whose uuencode length character is ".".
        const std::vector<AttachmentSpec> files = {{"a.bin", RandomBytes(59, 3)}, {"b.bin", RandomBytes(4500, 4)}};
        TIdMessage m;
        // This encoding takes its text from Body and refuses text parts, so the lines below go
        // into Body and the part list holds attachments alone.
        m.SetEncoding(meUU);
        m.SetAttachmentEncoding(encoder);
        m.From.SetAddress("a@b.test");
        m.Body = {"before the files", ".dot line", plat::Gbk("中文")};
        std::vector<std::string> paths;
        for (const auto& f : files) {
            paths.push_back(TempFileWith(f.bytes));
            (new TIdAttachment(&m.PartList, paths.back()))->AttachName = f.name;
        }
        const std::string written = WriteToText(m);
        TIdMessage back;
        ReadBack(written, back);
        EXPECT_EQ(WithoutTrailingEmpty(back.Body), m.Body) << encoder;
        ASSERT_EQ(back.PartList.Count(), 2) << encoder << "\n" << written;
        for (int i = 0; i < 2; ++i) {
            auto* a = dynamic_cast<TIdAttachment*>(back.PartList.PartAt(i));
            // Stops before a null pointer is used when the part is of another type.
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->AttachName, files[static_cast<std::size_t>(i)].name);
            EXPECT_EQ(FileBytes(a->SavedPath), files[static_cast<std::size_t>(i)].bytes) << encoder << i;
        }
        for (const auto& p : paths)
            std::remove(p.c_str());
    }
}

} // namespace
