// The message model: filling it from received header lines, building the
// header block to send, clearing it and the parts it owns.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ByteText.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "protocol/IdGlobal.h"
#include "protocol/IdMessage.h"
#include "tests/protocol/ZoneClock.h"

namespace {

// A date-time is a count of days with the time as its fraction, so the two encoded halves are
// simply added. The result is local wall time with zero milliseconds.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return plat::EncodeDate(y, mo, d) + plat::EncodeTime(h, mi, s, 0);
}
// One millisecond in days: a day has 24 * 60 * 60 * 1000 = 86400000 of them. It is the tolerance
// for comparing dates, since a time such as 09:03:54 has no exact binary fraction.
const double kMs = 1.0 / 86400000.0;

// Clears first, so a test can fill one message several times and would notice values left from the
// round before. The lines go in as received, with a folded continuation as an entry of its own,
// and are then parsed together.
void ReadHeaders(TIdMessage& m, const std::vector<std::string>& lines)
{
    m.ClearMessage();
    for (const auto& l : lines)
        m.RawHeaders.Add(l);
    m.ParseHeaderFields();
}

// The header block of a fixture, as the reader stores it: one entry per
// non-empty line up to the empty line.
std::vector<std::string> FixtureHeader(const std::string& name)
{
    std::string bytes;
    EXPECT_TRUE(plat::ReadWholeFile(std::string(QR_TEST_DATA) + "/protocol/headers/" + name, bytes)) << name;
    std::vector<std::string> lines;
    for (const std::string& l : plat::SplitLines(bytes)) {
        if (l.empty())
            break;
        lines.push_back(l);
    }
    return lines;
}

// Keeps the order of the list and drops the display names, so a whole list can be compared in one
// step.
std::vector<std::string> Addresses(const TIdEMailAddressList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list.AddressAt(i)->Address());
    return out;
}

// Both values come back in upper case and without quotes, even when the closing quote is absent.
// The parameter name matches in any case, and a parameter that isn't there gives an empty string.
TEST(MessageFields, ContentTypeParameters)
{
    struct Case {
        std::string contentType, charset, boundary;
    } cases[] = {
        {"text/plain; charset=gb2312", "GB2312", ""},
        {"text/plain; charset=\"gb2312\"", "GB2312", ""},
        {"text/plain; charset=\"gb2312", "GB2312", ""},
        {"text/plain; Charset=utf-8; format=flowed", "UTF-8", ""},
        {"text/plain", "", ""},
        {"multipart/mixed; boundary=\"b1\"", "", "B1"},
        {"multipart/mixed; boundary=b1; x=y", "", "B1"},
        {"multipart/alternative; boundary=\"----=_Part_1\"; charset=x", "X", "----=_PART_1"},
    };
    for (const auto& c : cases) {
        TIdMessage m;
        m.ContentType = c.contentType;
        m.CharsetFromContentType();
        EXPECT_EQ(m.CharSet, c.charset) << c.contentType;
        // The "=" inside a quoted boundary is part of the value: "----=_Part_1" yields
        // ----=_PART_1 and is not cut at the sign.
        EXPECT_EQ(TIdMIMEBoundary::BoundaryFromContentType(c.contentType), c.boundary) << c.contentType;
    }
}

// Pushing the current top again or an empty string leaves the stack alone, so three pushes give a
// count of 1. A pop then uncovers the boundary beneath, as when a nested multipart ends.
TEST(MessageFields, BoundaryStack)
{
    TIdMIMEBoundary b;
    EXPECT_EQ(b.TopBoundary(), "");
    b.PushBoundary("B1");
    b.PushBoundary("b1");   // the current top again, in any case
    b.PushBoundary("");
    EXPECT_EQ(b.Count(), 1);
    b.PushBoundary("B2");
    EXPECT_EQ(b.TopBoundary(), "B2");
    b.PopBoundary();
    EXPECT_EQ(b.TopBoundary(), "B1");
    b.ClearBoundaries();
    EXPECT_EQ(b.Count(), 0);
    // Popping an empty stack must do nothing. No check follows, because an exception that escapes
    // fails the test by itself.
    b.PopBoundary();
}

// The numbers 1 to 5 run from highest to lowest, and text after the number is ignored. 0, 9 and a
// word in X-Priority give normal. A filled Priority field wins over X-Priority, while an empty one
// lets it through. Priority words are found inside longer ones, which is why "non-urgent" counts
// as high.
TEST(MessageFields, Priority)
{
    struct Case {
        std::vector<std::string> lines;
        TIdMessagePriority expected;
    } cases[] = {
        {{"X-Priority: 5"}, mpLowest},
        {{"X-Priority: 1 (Highest)"}, mpHighest},
        {{"X-Priority: 2"}, mpHigh},
        {{"Priority: urgent", "X-Priority: 5"}, mpHigh},
        {{"Priority: non-urgent"}, mpHigh},
        {{"Priority: non-priority"}, mpLow},
        {{"Priority: normal"}, mpNormal},
        {{"X-Priority: 0"}, mpNormal},
        {{"X-Priority: 9"}, mpNormal},
        {{"X-Priority: high"}, mpNormal},
        {{"Priority: ", "X-Priority: 4"}, mpLow},
        {{}, mpNormal},
    };
    for (const auto& c : cases) {
        TIdMessage m;
        ReadHeaders(m, c.lines);
        // The last case has no lines, so lines[0] may not be read for its message.
        EXPECT_EQ(m.Priority, c.expected) << (c.lines.empty() ? "" : c.lines[0]);
    }
}

TEST(MessageFields, FillsEveryProperty)
{
    ZoneClock zone(480);
    TIdMessage m;
    ReadHeaders(m, {"Content-Type: text/plain;", "\tcharset=\"gb2312\"", "Content-Transfer-Encoding: base64",
                    "Content-Disposition: inline", "Subject: =?ISO-8859-1?Q?caf=E9?=",
                    "From: =?ISO-8859-1?Q?Jos=E9?= <jose@host>", "Message-Id: <id1@host>",
                    "Newsgroups: a.b, c.d", "To: a@host, b@host", "Cc: c@host",
                    "Organization: Org (x)", "Disposition-Notification-To: r@host", "References: <r1@h> <r2@h>",
                    "Reply-To: =?ISO-8859-1?Q?x?= <rt@host>", "Date: Tue, 15 Dec 2026 09:03:54 +0800",
                    "Sender: s@host", "X-Priority: 2"});
    EXPECT_EQ(m.ContentType, "text/plain; charset=\"gb2312\"");
    EXPECT_EQ(m.CharSet, "GB2312");
    EXPECT_EQ(m.ContentTransferEncoding, "base64");
    EXPECT_EQ(m.ContentDisposition, "inline");
    EXPECT_EQ(m.Subject, plat::Gbk("café"));
    EXPECT_EQ(m.From.Name(), plat::Gbk("José"));
    EXPECT_EQ(m.From.Address(), "jose@host");
    EXPECT_EQ(m.MessageIdent, "<id1@host>");
    EXPECT_EQ(m.NewsGroups, (std::vector<std::string>{"a.b", "c.d"}));
    EXPECT_EQ(Addresses(m.Recipients), (std::vector<std::string>{"a@host", "b@host"}));
    EXPECT_EQ(Addresses(m.CCList), (std::vector<std::string>{"c@host"}));
    EXPECT_EQ(m.Organization, "Org (x)");
    EXPECT_EQ(m.ReceiptRecipient.Address(), "r@host");
    EXPECT_EQ(m.References, "<r1@h> <r2@h>");
    ASSERT_EQ(m.ReplyTo.Count(), 1);
    EXPECT_EQ(m.ReplyTo.AddressAt(0)->Name(), "=?ISO-8859-1?Q?x?=");   // not decoded
    EXPECT_NEAR(m.Date, At(2026, 12, 15, 9, 3, 54), kMs);
    EXPECT_FALSE(m.UseNowForDate());
    EXPECT_EQ(m.Sender.Address(), "s@host");
    EXPECT_EQ(m.Priority, mpHigh);
    EXPECT_EQ(m.BoundaryStack.TopBoundary(), "");

    ReadHeaders(m, {"Return-Receipt-To: rr@host", "Content-Type: multipart/mixed; boundary=\"xyz\""});
    EXPECT_EQ(m.ReceiptRecipient.Address(), "rr@host");
    EXPECT_EQ(m.BoundaryStack.TopBoundary(), "XYZ");
}

TEST(MessageFields, ADecodedLatin1NameKeepsTheSender)
{
    struct Case {
        const char* from;
        const char* text;   // From.Text(), the sender text of the check (UTF-8 here)
    };
    const Case cases[] = {
        {"From: \"=?ISO-8859-1?Q?Jos=E9?=\" <jose@x>", "\"José\" <jose@x>"},
        {"From: =?ISO-8859-1?Q?Jos=E9?=<jose@x>", "\"José\" <jose@x>"},
        {"From: =?ISO-8859-1?Q?Ren=E9?= (=?ISO-8859-1?Q?caf=E9?=) <r@x>", "\"René\" <r@x>"},
        {"From: =?ISO-8859-1?Q?Jos=E9_M=FCller?= <jm@latin.example.net>", "\"José Müller\" <jm@latin.example.net>"},
        {"From: =?windows-1251?B?z/Do4uXyIOzo8A==?= <ru@x>", "\"Привет мир\" <ru@x>"},
    };
    for (const Case& c : cases) {
        TIdMessage m;
        ReadHeaders(m, {c.from});
        EXPECT_EQ(m.From.Text(), plat::Gbk(c.text)) << c.from;
    }
}

TEST(MessageFields, AFailingFieldKeepsWhatItReadAndTheRestIsFilled)
{
    ZoneClock zone(0);
    TIdMessage m;
    // From, To and Sender each have stray text after a complete address. What was read up to there
    // is kept: To yields x@host and y@host, but w@host behind the error is lost although it is
    // well formed. In Subject, "=ZZ" is not a hex pair and stays as text. The fields after a
    // failing one are still read.
    ReadHeaders(m, {"From: <a@b> c@d", "Subject: =?ISO-8859-1?Q?bad=ZZword?=", "To: x@host, <y@host> z@q, w@host",
                    "Cc: c@host", "Message-Id: <keep@host>", "Date: 15 Dec 2026 10:00:00 +0000", "X-Priority: 5",
                    "Sender: <s@t> u@v"});
    EXPECT_EQ(m.From.Address(), "a@b");
    EXPECT_EQ(m.Subject, "bad=ZZword");
    EXPECT_EQ(Addresses(m.Recipients), (std::vector<std::string>{"x@host", "y@host"}));
    EXPECT_EQ(Addresses(m.CCList), (std::vector<std::string>{"c@host"}));
    EXPECT_EQ(m.MessageIdent, "<keep@host>");
    EXPECT_NEAR(m.Date, At(2026, 12, 15, 10), kMs);
    EXPECT_EQ(m.Priority, mpLowest);
    EXPECT_EQ(m.Sender.Address(), "s@t");
}

TEST(MessageFields, ClearingForgetsThePreviousMessage)
{
    TIdMessage m;
    ReadHeaders(m, {"Message-Id: <first@host>", "Subject: one", "From: a@host", "X-Priority: 1"});
    m.Body.push_back("line");
    // The constructor enters the part into the list, which owns it from then on, so the pointer
    // need not be kept.
    new TIdText(&m.PartList);
    ReadHeaders(m, {"Subject: two"});
    EXPECT_EQ(m.MessageIdent, "");
    EXPECT_EQ(m.Subject, "two");
    EXPECT_EQ(m.From.Text(), "");
    EXPECT_EQ(m.Priority, mpNormal);
    EXPECT_TRUE(m.Body.empty());
    EXPECT_EQ(m.PartList.Count(), 0);
    // One raw line remains, so the four of the first message are gone from the header list as well
    // as from the fields.
    EXPECT_EQ(m.RawHeaders.Count(), 1);
}

TEST(MessageFields, DecodedFieldsNeverCarryLineBreaks)
{
    TIdMessage m;
    ReadHeaders(m, FixtureHeader("iso-8859-1-q-subject-with-encoded-line-break.eml"));
    EXPECT_EQ(m.Subject, plat::Gbk("Café crème  Bcc: victim@example.org"));
    m.Date = 1;
    auto block = m.BuildHeaderLines();
    for (const std::string& line : block->Lines()) {
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
    EXPECT_EQ(block->IndexOfField("Bcc"), -1);
}

TEST(MessageFixtures, RealHeaders)
{
    ZoneClock zone(480);
    TIdMessage m;

    ReadHeaders(m, FixtureHeader("gb2312-base64-subject.eml"));
    // GB2312 words stay encoded for the engine's own decoder.
    EXPECT_EQ(m.Subject, "=?GB2312?B?u+HS6c2o1qqjus/C1tzSu8nPzufKrrXj?=");
    EXPECT_EQ(m.From.Name(), "=?GB2312?B?1cXI/Q==?=");
    EXPECT_EQ(m.From.Address(), "zhangsan@mail.example.cn");
    EXPECT_EQ(m.From.Text(), "=?GB2312?B?1cXI/Q==?= <zhangsan@mail.example.cn>");
    EXPECT_EQ(Addresses(m.Recipients), (std::vector<std::string>{"lisi@example.com"}));
    EXPECT_EQ(m.CharSet, "GB2312");
    EXPECT_EQ(m.MessageIdent, "<20261215090354.4F2A1B3C@mail.example.cn>");
    EXPECT_NEAR(m.Date, At(2026, 12, 15, 9, 3, 54), kMs);

    ReadHeaders(m, FixtureHeader("windows-1252-words-two-digit-year.eml"));
    EXPECT_EQ(m.From.Name(), plat::Gbk("Zo? Müller"));   // GBK has no ë
    EXPECT_EQ(m.From.Text(), plat::Gbk("\"Zo? Müller\" <zoe@example.de>"));
    EXPECT_EQ(m.Subject, plat::Gbk("Preis € 100"));
    EXPECT_EQ(m.Recipients.AddressAt(0)->Name(), "Support Team");
    EXPECT_NEAR(m.Date, At(2026, 12, 13, 16, 14, 59), kMs);
    EXPECT_EQ(m.Priority, mpHighest);
    EXPECT_EQ(m.CharSet, "WINDOWS-1252");

    ReadHeaders(m, FixtureHeader("folded-received-chain.eml"));
    EXPECT_EQ(m.Subject, "A subject that was folded by the sending program over three lines");
    EXPECT_EQ(m.RawHeaders.ValueOf("Received"),
              "from mx2.example.com (mx2.example.com [10.0.0.2]) by pop.example.com (Dovecot) with LMTP id a1b2c3 "
              "for <user@example.com>; Wed, 16 Dec 2026 10:00:03 +0800");
    int received = 0;
    for (int i = 0; i < m.RawHeaders.Count(); ++i)
        if (m.RawHeaders.NameAt(i) == "RECEIVED")
            ++received;
    EXPECT_EQ(received, 3);
    EXPECT_NEAR(m.Date, At(2026, 12, 16, 9, 59, 58), kMs);
    EXPECT_EQ(m.Priority, mpHigh);   // "non-urgent" holds "urgent"

    ReadHeaders(m, FixtureHeader("from-with-nested-comment.eml"));
    EXPECT_EQ(m.From.Address(), "jd@example.net");
    EXPECT_EQ(m.From.Name(), "");
    EXPECT_EQ(m.From.Text(), "jd@example.net");
    EXPECT_EQ(m.Sender.Name(), "Office, Front");
    EXPECT_EQ(Addresses(m.ReplyTo), (std::vector<std::string>{"john.doe@example.net", "noreply@example.net"}));
    EXPECT_EQ(m.ReceiptRecipient.Address(), "jd@example.net");
    EXPECT_EQ(m.Organization, "Example Net (Sales)");
    EXPECT_NEAR(m.Date, At(2026, 12, 17, 19, 59), kMs);   // GMT counts as UTC

    ReadHeaders(m, FixtureHeader("group-list-and-empty-group.eml"));
    EXPECT_EQ(Addresses(m.Recipients),
              (std::vector<std::string>{"alice@example.edu", "jd@example.edu", "bob@example.edu", "carol@example.com"}));
    EXPECT_EQ(m.Recipients.AddressAt(1)->Name(), "Doe, John");
    EXPECT_EQ(m.CCList.Count(), 0);
    EXPECT_EQ(m.NewsGroups, (std::vector<std::string>{"comp.mail.misc", "alt.test"}));
    EXPECT_EQ(m.From.Text(), "\"Prof. A. Smith\" <asmith@example.edu>");
    EXPECT_EQ(m.ReceiptRecipient.Address(), "asmith@example.edu");
    EXPECT_EQ(m.BoundaryStack.TopBoundary(), "----=_PART_1_2026");
}

// ---- building the header block -------------------------------------------------------

void FillReply(TIdMessage& m, const std::string& subject)
{
    // The starting point for the header block tests. It clears the message first, so a test has to
    // make its own changes after this call. The Content-Type ends in a semicolon, and that is how
    // it appears in the built block.
    m.ClearMessage();
    m.From.SetText("Wang Wu <wangwu@example.cn>");
    m.Subject = subject;
    m.Recipients.AddAddress()->SetAddress("lisi@example.com");
    m.ContentType = "text/plain;";
    m.Body = {"Thanks."};
}

TEST(HeaderBlock, TheReply)
{
    ZoneClock zone(480);   // now: 15 Dec 2026 09:03:54 local
    TIdMessage m;
    FillReply(m, "Re: hello");
    EXPECT_TRUE(m.UseNowForDate());
    auto block = m.BuildHeaderLines();
    // The whole block is compared, so the order of the fields counts and an extra one would fail.
    // Lists and fields that were left empty produce no line. The date is the test clock's, and
    // normal priority is written as 3.
    EXPECT_EQ(block->Lines(), (std::vector<std::string>{
                                  "From: \"Wang Wu\" <wangwu@example.cn>",
                                  "Subject: Re: hello",
                                  "To: lisi@example.com",
                                  "Content-Type: text/plain;",
                                  "Date: Tue, 15 Dec 2026 09:03:54 +0800",
                                  "X-Priority: 3",
                                  "X-Library: Wendrake 9.00.10",
                              }));
    // Extra headers are placed after the fields the message builds itself, including X-Library.
    m.ExtraHeaders.StoreValue("X-Mailer", "Quillrane");
    block = m.BuildHeaderLines();
    EXPECT_EQ(block->Lines().back(), "X-Mailer: Quillrane");
}

TEST(HeaderBlock, AChineseReplySubjectMakesNoEmptyLine)
{
    ZoneClock zone(480);
    // The subject has 3 + 30 = 33 characters of two bytes each. Those 66 bytes become 88 in
    // base64, more than the 75 characters an encoded word may have, so the value must be split and
    // folded.
    std::string subject = plat::Gbk("回复：");
    for (int i = 0; i < 30; ++i)
        subject += plat::Gbk("测");
    TIdMessage m;
    FillReply(m, subject);
    m.From.SetName(plat::Gbk("王五"));
    auto block = m.BuildHeaderLines();
    int subjectAt = block->IndexOfField("Subject");
    ASSERT_GE(subjectAt, 0);
    for (const std::string& line : block->Lines()) {
        // An empty line ends a header, so one inside the block would turn the remaining fields
        // into body text for the receiver.
        EXPECT_FALSE(plat::Trim(line).empty()) << "empty line in the header block";
        EXPECT_LE(line.size(), 78u) << line;
    }
    // The folded subject reads back as its encoded words, each of whole
    // characters.
    std::string value = block->ValueOf("Subject");
    EXPECT_EQ(value.substr(0, 11), "=?GB2312?B?");
    // An encoded name is written without quotes, since mail readers do not decode an encoded word
    // inside a quoted string.
    EXPECT_EQ(block->ValueOf("From"), "=?GB2312?B?zfXO5Q==?= <wangwu@example.cn>");
}

// Text typed or taken from a list into a reply, with a line break or a NUL
// inside: each value stays inside its own field, never adding a field or a
// line without a name.
TEST(HeaderBlock, LineBreaksInValuesStayInsideTheirField)
{
    ZoneClock zone(480);
    // The length has to be given: built from the literal alone, the string would end at the NUL
    // and be empty.
    const std::string nul("\0", 1);
    // The label names the case in a failure, the function makes the single change to the standard
    // reply, and the last two members say which field to look up and what it must hold.
    struct Case {
        const char* what;
        std::function<void(TIdMessage&)> set;
        const char* field;
        std::string value;   // the field's value in the built block
    };
    // CR, LF and NUL each turn into one blank, so "Hi\r\nBcc: evil@x" becomes "Hi  Bcc: evil@x"
    // with two blanks, and a lone LF gives one. The cases cover plain fields, address names,
    // addresses, extra headers and raw lines copied from a received header.
    const std::vector<Case> cases = {
        {"subject, CR LF", [](TIdMessage& m) { m.Subject = "Hi\r\nBcc: evil@x"; }, "Subject", "Hi  Bcc: evil@x"},
        {"subject, LF", [](TIdMessage& m) { m.Subject = "Hi\nBcc: evil@x"; }, "Subject", "Hi Bcc: evil@x"},
        {"subject, CR", [](TIdMessage& m) { m.Subject = "Hi\rBcc: evil@x"; }, "Subject", "Hi Bcc: evil@x"},
        {"subject, NUL", [&](TIdMessage& m) { m.Subject = "Hi" + nul + "Bcc: evil@x"; }, "Subject",
         "Hi Bcc: evil@x"},
        {"recipient address",
         [](TIdMessage& m) { m.Recipients.AddressAt(0)->SetAddress("lisi@example.com\r\nBcc: evil@x"); }, "To",
         "lisi@example.com  Bcc: evil@x"},
        {"cc name",
         [](TIdMessage& m) {
             auto* cc = m.CCList.AddAddress();
             cc->SetName("Li\r\nBcc: evil@x");
             cc->SetAddress("li@x");
         },
         "Cc", "\"Li  Bcc: evil@x\" <li@x>"},
        {"sender name", [](TIdMessage& m) { m.From.SetName("Wang\r\nevil"); }, "From",
         "\"Wang  evil\" <wangwu@example.cn>"},
        {"sender field", [](TIdMessage& m) { m.Sender.SetAddress("s@x\r\nBcc: evil@x"); }, "Sender",
         "<\"s@x  Bcc: evil\"@x>"},
        {"organization", [](TIdMessage& m) { m.Organization = "Acme\r\nBcc: evil@x"; }, "Organization",
         "Acme  Bcc: evil@x"},
        {"references", [](TIdMessage& m) { m.References = "<a@x>\r\nBcc: evil@x"; }, "References",
         "<a@x>  Bcc: evil@x"},
        {"extra line", [](TIdMessage& m) { m.ExtraHeaders.Add("X-Mailer: Q\r\nBcc: evil@x"); }, "X-Mailer",
         "Q  Bcc: evil@x"},
        {"copied line", [](TIdMessage& m) { m.RawHeaders.Add("X-Old: a\nBcc: evil@x"); }, "X-Old",
         "a Bcc: evil@x"},
    };
    // The field names these cases may produce, in the upper case that NameAt returns. Bcc is left
    // out, so a value that broke out into a field of that name would be caught. A new field in the
    // built block has to be added here.
    const std::vector<std::string> names = {"FROM",         "SUBJECT",    "TO",         "CC",
                                            "CONTENT-TYPE", "SENDER",     "ORGANIZATION", "REFERENCES",
                                            "DATE",         "X-PRIORITY", "X-LIBRARY",  "X-MAILER",
                                            "X-OLD"};
    for (const Case& c : cases) {
        TIdMessage m;
        FillReply(m, "Re: hello");
        // Comes after FillReply, which would otherwise clear the change again.
        c.set(m);
        auto block = m.BuildHeaderLines();
        for (int i = 0; i < block->Count(); ++i) {
            const std::string& line = (*block)[i];
            // The length 3 puts the NUL into the search set, which would otherwise end before it.
            EXPECT_EQ(line.find_first_of(std::string("\r\n\0", 3)), std::string::npos) << c.what << ": " << line;
            // A line that begins with a blank or tab continues the field above and has no name to
            // check. An empty line does not pass as a continuation and fails the name check.
            if (line[0] != ' ' && line[0] != '\t') {
                EXPECT_NE(IndexInList(block->NameAt(i), names), -1) << c.what << ": " << line;
            }
        }
        // In the sender case the address is split at its last "@": everything before it, "s@x
        // Bcc: evil", is quoted as the local part, and x is the host.
        EXPECT_EQ(block->ValueOf(c.field), c.value) << c.what;
    }
}

TEST(HeaderBlock, AFoldAlreadyInAValueStays)
{
    ZoneClock zone(480);
    TIdMessage m;
    // A line break followed by a blank or tab is a proper fold and is kept as a separate line. The
    // last break is followed by "B", so it isn't a fold, and its CR and LF become two blanks in
    // the line that starts with the tab.
    FillReply(m, "Hi\r\n there\r\n\tand\r\nBcc: evil@x");
    auto block = m.BuildHeaderLines();
    const int at = block->IndexOfField("Subject");
    ASSERT_GE(at, 0);
    EXPECT_EQ((*block)[at], "Subject: Hi");
    EXPECT_EQ((*block)[at + 1], " there");
    EXPECT_EQ((*block)[at + 2], "\tand  Bcc: evil@x");
    EXPECT_EQ(block->IndexOfField("Bcc"), -1);
}

TEST(HeaderBlock, ReceivedLinesStayAndFieldsAreReplacedInPlace)
{
    ZoneClock zone(0);
    TIdMessage m;
    // Subject takes two lines here. The new value must replace both, or " folded" would be left as
    // a continuation of it.
    ReadHeaders(m, {"Received: from a by b;", "\tTue, 15 Dec 2026 09:03:54 +0000", "Subject: old", " folded",
                    "X-Custom: kept", "Date: Tue, 15 Dec 2026 09:03:54 +0000", "X-Priority: 5"});
    m.Subject = "new";
    m.Priority = mpHighest;
    // The second group name has a blank in it and is written in quotes.
    m.NewsGroups = {"a.b", "c d"};
    m.CCList.ParseAddressList("x@host");
    m.Organization = "Org";
    m.References = "<r@h>";
    m.Sender.SetText("s@host");
    m.ReceiptRecipient.SetText("r@host");
    m.ReplyTo.ParseAddressList("rt@host");
    // Set to show that it stays out: the expected block has no Bcc line, since one would disclose
    // the hidden recipients to the others.
    m.BccList.ParseAddressList("hidden@host");
    // Kept apart from ContentType, the charset is added to that field as a folded parameter line.
    m.CharSet = "GB2312";
    m.ContentType = "text/plain";
    m.ContentTransferEncoding = "8bit";
    auto block = m.BuildHeaderLines();
    // Fields that were in the received header keep their places and change only in value, and new
    // ones follow behind them. Received, with its folded line, and X-Custom are copied unchanged.
    // The received date is kept because the message does not use the current time.
    EXPECT_EQ(block->Lines(), (std::vector<std::string>{
                                  "Received: from a by b;",
                                  "\tTue, 15 Dec 2026 09:03:54 +0000",
                                  "Subject: new",
                                  "X-Custom: kept",
                                  "Date: Tue, 15 Dec 2026 09:03:54 +0000",
                                  "X-Priority: 1",
                                  "Cc: x@host",
                                  "Newsgroups: a.b,\"c d\"",
                                  "Content-Type: text/plain;",
                                  "\tcharset=\"GB2312\"",
                                  "Content-Transfer-Encoding: 8bit",
                                  "Sender: s@host",
                                  "Reply-To: rt@host",
                                  "Organization: Org",
                                  "Disposition-Notification-To: r@host",
                                  "References: <r@h>",
                                  "X-Library: Wendrake 9.00.10",
                              }));
}

TEST(HeaderBlock, PartsAndEncodings)
{
    ZoneClock zone(0);
    TIdMessage m;
    FillReply(m, "x");
    // A single text part is enough to make the message multipart: the text/plain type set by
    // FillReply gives way to multipart/alternative with a boundary.
    new TIdText(&m.PartList, std::vector<std::string>{"a"});
    auto block = m.BuildHeaderLines();
    EXPECT_EQ(block->ValueOf("MIME-Version"), "1.0");
    EXPECT_EQ(block->ValueOf("Content-Type"), "multipart/alternative; boundary=\"=_NextPart_2rfkwdrksadvnqw3nerasdf\"");

    m.SetEncoding(meUU);
    // Caught by hand because the text of the exception is checked too. Reaching the line after the
    // call means that nothing was thrown.
    try {
        m.BuildHeaderLines();
        ADD_FAILURE() << "no exception";
    } catch (const EIdMessageException& e) {
        EXPECT_STREQ(e.what(), "Invalid Encoding. UU only allows Body and Attachments");
    }
    // With the text part gone the same encoding is accepted. The block then has no Content-Type
    // field, although one is set.
    m.ClearBodyParts();
    m.ContentType = "text/plain";
    block = m.BuildHeaderLines();
    EXPECT_EQ(block->IndexOfField("Content-Type"), -1);

    // The initialisation event may change the header charset.
    TIdMessage j;
    FillReply(j, "Caf\xE9");
    // Both values are changed through their references and show up in the encoded word: the
    // charset, then the letter Q, under which the byte 0xE9 is written as =E9.
    j.OnInitializeISO = [](TTransfer&, char& letter, std::string& charset) {
        letter = 'Q';
        charset = "ISO-8859-1";
    };
    EXPECT_EQ(j.BuildHeaderLines()->ValueOf("Subject"), "=?ISO-8859-1?Q?Caf=E9?=");
}

TEST(HeaderBlock, DateOfAReceivedMessage)
{
    ZoneClock zone(-300);
    TIdMessage m;
    ReadHeaders(m, {"Date: Sat, 5 Dec 2026 14:03:04 +0000"});
    // The zone is -0500, so 14:03:04 UTC is held as 09:03:04 local time. Building the header
    // writes that time with the local offset, which names the same moment.
    EXPECT_NEAR(m.Date, At(2026, 12, 5, 9, 3, 4), kMs);
    EXPECT_EQ(m.BuildHeaderLines()->ValueOf("Date"), "Sat, 5 Dec 2026 09:03:04 -0500");
    m.SetUseNowForDate(true);
    // Switching to the current time resets the stored date to zero, and the block takes the clock
    // instead. The test clock stands at 01:03:54 UTC on 15 December, which is still the evening of
    // the 14th in this zone.
    EXPECT_EQ(m.Date, 0);
    EXPECT_EQ(m.BuildHeaderLines()->ValueOf("Date"), "Mon, 14 Dec 2026 20:03:54 -0500");
}

// ---- parts ------------------------------------------------------------------------------

TEST(MessageParts, TheAbstractPartCannotBeMade)
{
    TIdMessageParts parts;
    try {
        TIdMessagePart part(&parts);
        ADD_FAILURE() << "no exception";
    } catch (const EIdCanNotCreateMessagePart& e) {
        EXPECT_STREQ(e.what(), "TIdMessagePart can not be created.  Use descendant classes. ");
    }
    // The failed constructor must leave no entry behind, as the list would then point to an object
    // that never came to be.
    EXPECT_EQ(parts.Count(), 0);
}

TEST(MessageParts, TalliesAndCopies)
{
    TIdMessage m;
    auto* t = new TIdText(&m.PartList, std::vector<std::string>{"one", "two"});
    t->SetContentType("text/html");
    auto* a = new TIdAttachment(&m.PartList, "/some/folder/report.pdf");
    a->StorePartDisposition("attachment");
    a->ExtraHeaders.StoreValue("Content-ID", "<c1>");
    new TIdAttachment(&m.PartList, "plain.bin");
    // Brings the tallies up to date with the list. They overlap: of the three parts one is text
    // and two are attachments, and one is counted as related as well. The attachment above is the
    // only part given a Content-ID.
    m.PartList.RecountParts();
    EXPECT_EQ(m.PartList.TextPartTally, 1);
    EXPECT_EQ(m.PartList.AttachmentTally, 2);
    EXPECT_EQ(m.PartList.RelatedPartTally, 1);
    // Only the last component of the path becomes the announced name.
    EXPECT_EQ(a->AttachName, "report.pdf");
    EXPECT_EQ(m.PartList.PartAt(2)->ClassName(), "TIdAttachment");

    // A part made with a null list belongs to no message, so it can live on the stack and is freed
    // at the end of the test.
    TIdText t2(nullptr);
    t2.CopyContentFrom(*t);
    EXPECT_EQ(t2.TextLines, t->TextLines);
    EXPECT_EQ(t2.ContentType(), "text/html");
    // Content can't be copied between different kinds of part; trying it throws.
    EXPECT_THROW(t2.CopyContentFrom(*a), plat::EConvertError);

    TIdAttachment a2(nullptr, "");
    a2.CopyContentFrom(*a);
    EXPECT_EQ(a2.AttachName, "report.pdf");
    EXPECT_EQ(a2.PartDisposition(), "attachment");
    EXPECT_EQ(a2.ExtraHeaders.ValueOf("Content-ID"), "<c1>");
    // A copy takes the name and headers but neither the path nor the ownership. Two owners of one
    // file would both try to delete it.
    EXPECT_EQ(a2.SavedPath, "");
    EXPECT_FALSE(a2.OwnsSavedFile);

    delete t;   // a freed part leaves its list
    EXPECT_EQ(m.PartList.Count(), 2);
}

TEST(MessageParts, OwnedFilesGoWithTheirMessage)
{
    std::string owned1 = plat::NewTempFile();
    std::string owned2 = plat::NewTempFile();
    std::string notOwned = plat::NewTempFile();
    {
        // The message lives in an inner block so that its destructor has run before the last
        // checks.
        TIdMessage m;
        auto* a = new TIdAttachment(&m.PartList, owned1);
        a->OwnsSavedFile = true;
        new TIdAttachment(&m.PartList, notOwned);
        auto* b = new TIdAttachment(&m.PartList, owned2);
        b->OwnsSavedFile = true;
        // A copy of an owning attachment owns nothing.
        {
            TIdAttachment copy(nullptr, "");
            copy.CopyContentFrom(*a);
            // The copy names the owner's file but has not been made an owner, so the file must
            // still be there after the copy is destroyed.
            copy.SavedPath = owned1;
        }
        EXPECT_TRUE(plat::FileExists(owned1));
        // Clearing frees the parts, and a part marked as owner deletes its file with it. The
        // unmarked part goes too, but its file stays.
        m.ClearMessage();
        EXPECT_FALSE(plat::FileExists(owned1));
        EXPECT_FALSE(plat::FileExists(owned2));
        EXPECT_TRUE(plat::FileExists(notOwned));

        // The second way for a file to go: this part is still in the list when the message itself
        // is destroyed.
        std::string later = plat::NewTempFile();
        auto* c = new TIdAttachment(&m.PartList, later);
        c->OwnsSavedFile = true;
        // Carries the path out of the block, where the check after the message's end needs it.
        owned1 = later;
    }
    EXPECT_FALSE(plat::FileExists(owned1));   // freed with the message
    EXPECT_TRUE(plat::FileExists(notOwned));
    plat::DeleteFileAt(notOwned);
}

} // namespace
