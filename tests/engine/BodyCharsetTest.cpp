// The body text of a content check in the charset its part declares: read
// through the message reader as after RETR, gathered as the check gathers
// it, judged by a Chinese content rule (stored in GBK, as the wizard stores
// it), and shown as the report and the body file show it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Classify.h"
#include "engine/MessageReport.h"
#include "platform/Codecs.h"
#include "platform/CodePage.h"
#include "protocol/IdMessage.h"
#include "protocol/IdMessageClient.h"

namespace {

class Reader : public TIdMessageClient {
public:
    using TIdMessageClient::BeginMessage;
};

// CR LF line ends and the end line, as a POP3 server sends a message.
std::string Retr(const std::string& lfText)
{
    std::string out;
    for (char c : lfText) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out + ".\r\n";
}

std::vector<std::string> GatheredBody(const std::string& message)
{
    Reader r;
    r.AdoptBuffer(Retr(message));
    r.BeginMessage();
    TIdMessage m;
    if (r.ReadHeaderBlock(m, "").empty())
        r.ReadBodyBlock(m, ".");
    return GatherBodyLines(m);
}

std::string In(const char* charset, const std::string& utf8)
{
    std::string out;
    EXPECT_TRUE(plat::ConvertCharset("UTF-8", charset, utf8, out)) << charset;
    return out;
}

std::string B64(const std::string& bytes) { return plat::Base64Encode(bytes) + "\n"; }

std::string QP(const std::string& bytes)
{
    std::string out = plat::QuotedPrintableEncodeLine(bytes);
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    return out;
}

const std::string kText = "本周优惠活动开始了";   // UTF-8 in the source
const std::string kHtml = "<p>" + kText + "</p>";

std::string Single(const std::string& contentType, const std::string& transfer, const std::string& body)
{
    std::string m = "From: a@x\nSubject: s\nContent-Type: " + contentType + "\n";
    if (!transfer.empty())
        m += "Content-Transfer-Encoding: " + transfer + "\n";
    return m + "\n" + body;
}

std::string Alternative(const std::string& plainPart, const std::string& htmlPart)
{
    return "From: a@x\nSubject: s\nMIME-Version: 1.0\nContent-Type: multipart/alternative; boundary=\"b1\"\n\n"
           "preamble\n--b1\n" +
           plainPart + "--b1\n" + htmlPart + "--b1--\n";
}

TEST(BodyCharset, ContentRulesAndShownTextInTheDeclaredCharset)
{
    struct Row {
        const char* name;
        std::string message;
        bool spam;                          // the content rule 优惠活动 hits
        std::vector<std::string> shown;     // UTF-8; the gathered body lines
    };
    const std::string utf8 = kText;
    const Row rows[] = {
        {"GBK 8bit", Single("text/plain; charset=gbk", "8bit", plat::Gbk(kText) + "\n"), true, {kText}},
        {"UTF-8 base64 plain", Single("text/plain; charset=utf-8", "base64", B64(utf8)), true, {kText}},
        {"UTF-8 quoted-printable plain", Single("text/plain; charset=\"UTF-8\"", "quoted-printable", QP(utf8)), true,
         {kText}},
        {"UTF-8 8bit plain", Single("text/plain; charset=utf-8", "8bit", utf8 + "\nline 2\n"), true,
         {kText, "line 2"}},
        {"UTF-8 base64 HTML", Single("text/html; charset=utf-8", "base64", B64(kHtml)), true, {kHtml}},
        {"UTF-8 8bit HTML", Single("text/html; charset=utf-8", "", kHtml + "\n"), true, {kHtml}},
        {"UTF-8 alternative",
         Alternative("Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n" +
                         QP(utf8),
                     "Content-Type: text/html;\n\tcharset=utf-8\nContent-Transfer-Encoding: base64\n\n" + B64(kHtml)),
         true, {kText, kHtml}},
        {"Big5 base64", Single("text/plain; charset=big5", "base64", B64(In("BIG5", "本週優惠"))), false, {"本週優惠"}},
        {"ISO-2022-JP 7bit", Single("text/plain; charset=ISO-2022-JP", "7bit", In("ISO-2022-JP", "日本語の本文") + "\n"),
         false, {"日本語の本文"}},
        {"ISO-8859-1 quoted-printable", Single("text/plain; charset=iso-8859-1", "quoted-printable", "Caf=E9\n"), false,
         {"Café"}},
        {"KOI8-R 8bit", Single("text/plain; charset=koi8-r", "8bit", In("KOI8-R", "Привет") + "\n"), false,
         {"Привет"}},
        // What GBK lacks, or what the charset does not allow, is "?".
        {"UTF-8 with an emoji", Single("text/plain; charset=utf-8", "8bit", "a😀b\xFF" "c\n"), false, {"a?b?c"}},
        // GB2312 often holds characters only GBK has (堃): it stays as it
        // is, and so does text with no charset or an unknown one.
        {"GB2312 holding GBK", Single("text/plain; charset=gb2312", "", plat::Gbk("堃" + kText) + "\n"), true,
         {"堃" + kText}},
        {"no charset", Single("text/plain", "", plat::Gbk(kText) + "\n"), true, {kText}},
        {"no content type", "From: a@x\nSubject: s\n\n" + plat::Gbk(kText) + "\n", true, {kText}},
        {"unknown charset", Single("text/plain; charset=x-no-such", "", plat::Gbk(kText) + "\n"), true, {kText}},
        {"US-ASCII with 8-bit bytes", Single("text/plain; charset=us-ascii", "", plat::Gbk(kText) + "\n"), true,
         {kText}},
    };
    TRuleLists rules;
    rules.MidRules = {plat::Gbk("优惠活动")};
    TClassifyOptions options;
    options.contentCheck = true;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::vector<std::string> body = GatheredBody(r.message);
        std::vector<std::string> shown;
        for (const std::string& line : r.shown)
            shown.push_back(plat::Gbk(line));
        EXPECT_EQ(body, shown);
        std::string text;
        for (const std::string& line : body)
            text += line + "\r\n";
        TMessageClassifier k(rules, options);
        k.HeaderPass({"From: a@x", "To: bob@x", "Subject: s"});
        k.MisdeliveryAndTrust("bob", "a@x");
        k.HeaderBlacklist("a@x", 100, "s");
        k.ContentTest(text);
        EXPECT_EQ(k.Verdict() == TVerdict::Spam, r.spam);
    }
}

// The attachment's line of the body names it as written.
TEST(BodyCharset, AttachmentLinesNameTheFileAsWritten)
{
    const std::string message =
        "From: a@x\nSubject: s\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
        "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n\n" +
        B64(kText) +
        "--b\nContent-Type: application/pdf\nContent-Disposition: attachment; filename*=UTF-8''%E6%8A%A5%E4%BB%B7.pdf\n"
        "Content-Transfer-Encoding: base64\n\nJVBERg==\n--b\nContent-Type: application/pdf; name=\"=?GB2312?B?sai45i5wZGY=?=\"\n"
        "Content-Transfer-Encoding: base64\n\nJVBERg==\n--b--\n";
    EXPECT_EQ(GatheredBody(message),
              (std::vector<std::string>{plat::Gbk(kText), plat::Gbk("附件：报价.pdf[application/pdf]"),
                                        plat::Gbk("附件：报告.pdf[application/pdf; name=\"") + "=?GB2312?B?sai45i5wZGY=?=" +
                                            "\"]"}));
}

} // namespace
