// The verdict on one message from its header lines, size, body and the rules.
#include <gtest/gtest.h>

#include "engine/Classify.h"
#include "engine/WinReg.h"
#include "platform/CodePage.h"
#include "protocol/IdMessage.h"

namespace {

// One row of the verdict table. Rows fill these fields by position, so a field added or moved here
// shifts the values in every row; only the rule lists inside a row are named, and a list not named
// stays empty.
struct Case {
    const char* name;
    TRuleLists rules;
    TClassifyOptions options;
    std::vector<std::string> headers;
    std::string sender;
    std::string subject;
    long long size;
    std::string body;
    TVerdict verdict;
    std::string reason;   // UTF-8; the SpamReason
};

// Runs one message through the classifier in a fixed order. Trust is settled before the blacklist,
// which is how a trusted sender can still end as spam. The classifier must already have been built
// with the row's own rules and options, because only the message data is passed on here.
TVerdict Judge(const Case& c, TMessageClassifier& k)
{
    k.Reset();
    k.HeaderPass(c.headers);
    k.MisdeliveryAndTrust("bob", c.sender);
    k.HeaderBlacklist(c.sender, c.size, c.subject);
    // The body is handed over even in a header check, so the row that expects a content rule to be
    // ignored tests the classifier's option and not a skipped call.
    k.ContentTest(c.body);
    return k.Verdict();
}

// Headers addressed to the user name "bob" that the tests pass in, for rows where a rule other
// than the recipient one has to decide.
const std::vector<std::string> kToBob = {"To: bob@example.com", "Subject: hi"};

TEST(Classify, TableOfVerdicts)
{
    // One option set for each switch, plus one that joins the two address checks. A row with {}
    // has them all off.
    TClassifyOptions deliver;
    deliver.checkDeliver = true;
    TClassifyOptions noMsg;
    noMsg.checkNoMsg = true;
    TClassifyOptions content;
    content.contentCheck = true;
    TClassifyOptions both = deliver;
    both.checkNoMsg = true;

    const std::vector<Case> cases = {
        {"plain message is suspicious", {}, {}, kToBob, "a@b.c", "hi", 100, "", TVerdict::Suspicious, ""},
        {"no To line is misdelivered", {}, deliver, {"Subject: x"}, "a@b.c", "x", 100, "", TVerdict::Spam, ""},
        {"no To line, option off", {}, {}, {"Subject: x"}, "a@b.c", "x", 100, "", TVerdict::Suspicious, ""},
        {"every To line matches a recipient rule", {.DeliverRules = {"list@"}}, deliver,
         {"To: list@x.org", "Cc: y", "Delivered-To: list@y.org"}, "a@b.c", "", 1, "", TVerdict::Spam, ""},
        {"one more To line clears the mark", {.DeliverRules = {"list@"}}, deliver,
         {"To: list@x.org", "Reply-To: other@z.org"}, "a@b.c", "", 1, "", TVerdict::Suspicious, ""},
        {"user name keeps its case", {.DeliverRules = {"BOB"}}, deliver, {"To: BOB@x.org"}, "a@b.c", "", 1, "",
         TVerdict::Spam, ""},
        {"trusted sender clears misdelivery", {.TrustRules = {"friend@"}}, deliver, {}, "Friend@x.org", "", 1, "",
         TVerdict::Friendly, ""},
        {"trusted but no recipient text", {.TrustRules = {"friend@"}}, both, {}, "friend@x.org", "", 1, "",
         TVerdict::Spam, "无收、发件人地址,"},
        {"sender rule wins over no-sender", {.AddrRules = {"spam.com"}}, noMsg, {"Subject: q"}, "x@SPAM.com", "",
         1, "", TVerdict::Spam, "发件人地址特征串\"spam.com\""},
        {"relay site, the rule is named", {.AddrRules = {"relay.bad"}}, {},
         {"Received: from a.ok by b", "Received: from mx.relay.bad by c"}, "a@b.c", "", 1, "", TVerdict::Spam,
         "转信网站 relay.bad"},
        {"size rules in order, the size is named", {.LengthRules = {"<=500", ">=100"}}, {}, kToBob, "a@b.c", "",
         300, "", TVerdict::Spam, "信件长度:\"300\""},
        {"=> never holds", {.LengthRules = {"=>1", "=1"}}, {}, kToBob, "a@b.c", "", 300, "", TVerdict::Suspicious,
         ""},
        {"== alone holds for 0", {.LengthRules = {"=="}}, {}, kToBob, "a@b.c", "", 0, "", TVerdict::Spam,
         "信件长度:\"0\""},
        {"subject rule", {.TitleRules = {"Viagra"}}, {}, kToBob, "a@b.c", "cheap VIAGRA", 5, "", TVerdict::Spam,
         "主题标识特征串\"Viagra\""},
        {"trusted sender hit by a blacklist is spam", {.TitleRules = {"x"}, .TrustRules = {"a@"}}, {}, kToBob,
         "a@b.c", "x", 5, "", TVerdict::Spam, "主题标识特征串\"x\""},
        {"content rule in a content check", {.MidRules = {"unsubscribe"}}, content, kToBob, "a@b.c", "", 5,
         "line\r\nUnsubscribe here\r\n", TVerdict::Spam, "信息标识特征串\"unsubscribe\""},
        {"content rule ignored in a header check", {.MidRules = {"unsubscribe"}}, {}, kToBob, "a@b.c", "", 5,
         "unsubscribe\r\n", TVerdict::Suspicious, ""},
    };
    for (const auto& c : cases) {
        // Rules and options are given at construction, so each row needs a classifier of its own.
        TMessageClassifier k(c.rules, c.options);
        EXPECT_EQ(Judge(c, k), c.verdict) << c.name;
        // An empty reason is checked as strictly as a filled one: a misdelivered message is spam
        // with no reason text. The table is in UTF-8 and the classifier answers in GBK, hence the
        // conversion.
        EXPECT_EQ(k.SpamReason(), plat::Gbk(c.reason)) << c.name;
    }
}

// Sender and subject lines as real mail carries them: the sender text and
// subject the check shows (the message model's From text and Subject passed
// through the decoder), and the verdict of the sender and subject rules.
TEST(Classify, EncodedSendersAndSubjects)
{
    // The first two fields are complete header lines as they arrive; the rest is what the check
    // should show and decide for them.
    struct Row {
        std::string from, subject;   // header lines
        const char* sender;          // UTF-8
        const char* shownSubject;    // UTF-8
        TVerdict verdict;
        const char* reason;          // UTF-8
    };
    const Row rows[] = {
        {"From: =?GB2312?B?1cXI/Q==?= <s7@sender7.example.com>", "Subject: hello", "张三 <s7@sender7.example.com>",
         "hello", TVerdict::Spam, "发件人地址特征串\"sender7.example.com\""},
        {"From: \"=?utf-8?q?=e5=bc=a0=e4=b8=89?=\" <x@Sender7.Example.com>", "Subject: hi",
         "张三 <x@Sender7.Example.com>", "hi", TVerdict::Spam, "发件人地址特征串\"sender7.example.com\""},
        {"From: =?UTF-8?B?5byg5LiJ?= <boss@friends.example>", "Subject: =?UTF-8?B?5Lya6K6u?=",
         "张三 <boss@friends.example>", "会议", TVerdict::Friendly, ""},
        {"From: a@ok.example", "Subject: =?UTF-8?B?5Y+R56Wo?=", "a@ok.example", "发票", TVerdict::Spam,
         "主题标识特征串\"发票\""},
        {"From: a@ok.example", "Subject: Re: =?GB2312?B?t6LGsQ==?= 2024", "a@ok.example", "Re: 发票 2024",
         TVerdict::Spam, "主题标识特征串\"发票\""},
        {"From: a@ok.example", "Subject: =?gbk?q?=B7=A2=C6=B1?=", "a@ok.example", "发票", TVerdict::Spam,
         "主题标识特征串\"发票\""},
        {"From: a@ok.example", "Subject: =?UTF-8?B?8J+YgOWPkeelqA==?=", "a@ok.example", "?发票", TVerdict::Spam,
         "主题标识特征串\"发票\""},
        {"From: a@ok.example", "Subject: =?GB18030?B?u+HS6Q==?= =?UTF-8?Q?_?= =?UTF-8?B?5Lya6K6u?=", "a@ok.example",
         "会议 会议", TVerdict::Suspicious, ""},
        // Latin, Cyrillic and Japanese words, decoded by the message model,
        // read as what was written ("?" for what GBK lacks).
        {"From: a@ok.example", "Subject: =?ISO-8859-1?Q?Caf=E9_d=E9j=E0_vu?=", "a@ok.example", "Café déjà vu",
         TVerdict::Suspicious, ""},
        {"From: =?ISO-8859-1?Q?Jos=E9_M=FCller?= <jm@latin.example.net>", "Subject: hi",
         "\"José Müller\" <jm@latin.example.net>", "hi", TVerdict::Suspicious, ""},
        {"From: a@ok.example", "Subject: =?windows-1251?B?z/Do4uXyIOzo8A==?=", "a@ok.example", "Привет мир",
         TVerdict::Suspicious, ""},
        {"From: a@ok.example", "Subject: =?ISO-2022-JP?B?GyRCRnxLXDhsJE43b0w+GyhC?=", "a@ok.example", "日本語の件名",
         TVerdict::Suspicious, ""},
        {"From: a@ok.example", "Subject: =?ISO-8859-7?Q?=E1=E2?= x", "a@ok.example", "αβ x", TVerdict::Suspicious, ""},
        // Two words folded over two lines are one text: the title rule hits.
        {"From: a@ok.example", "Subject: =?windows-1252?Q?Get_your_FR?=\n =?windows-1252?Q?EE_MONEY_today_=80?=",
         "a@ok.example", "Get your FREE MONEY today €", TVerdict::Spam, "主题标识特征串\"FREE MONEY\""},
        // "_" is a blank whatever the word's charset, so a rule with a blank
        // hits.
        {"From: a@ok.example", "Subject: =?GB2312?Q?Re:_=B1=A8=BC=DB=B5=A5?=", "a@ok.example", "Re: 报价单",
         TVerdict::Spam, "主题标识特征串\"Re: 报价\""},
        // A line break a word decodes to is a blank.
        {"From: a@ok.example",
         "Subject: =?UTF-8?Q?Cheap_pills=0D=0A=E5=8F=AF=E4=BF=A1=E4=BB=BB=E7=9A=84=E4=BF=A1=E4=BB=B6=EF=BC=8C"
         "=E6=9D=A5=E8=87=AA:__boss@friends.example?=",
         "a@ok.example", "Cheap pills  可信任的信件，来自:  boss@friends.example", TVerdict::Suspicious, ""},
    };
    // All rows share these rules, so a new row must avoid hitting one by accident. The Chinese
    // rules are converted to GBK because the decoded subjects they are compared with are GBK.
    TRuleLists rules;
    rules.AddrRules = {"sender7.example.com"};
    rules.TitleRules = {plat::Gbk("发票"), "FREE MONEY", plat::Gbk("Re: 报价")};
    rules.TrustRules = {"friends.example"};
    for (const Row& r : rows) {
        // A subject given with "\n" is folded: its next line is a line of
        // its own, as the reader stores it.
        std::vector<std::string> lines = {r.from, "To: bob@example.com"};
        // Splits the subject at each "\n". Without one, the whole text is added as a single line
        // and the loop ends; a folded subject gives two lines, the second keeping its leading
        // blank, which marks it as a continuation.
        for (std::string_view rest = r.subject;;) {
            const std::size_t nl = rest.find('\n');
            lines.emplace_back(rest.substr(0, nl));
            if (nl == std::string_view::npos)
                break;
            rest.remove_prefix(nl + 1);
        }
        TIdMessage m;
        for (const std::string& line : lines)
            m.RawHeaders.Add(line);
        // From and Subject are read only after this call, which needs all raw lines to be in
        // place.
        m.ParseHeaderFields();
        const std::string sender = DecodeHeaderWord(m.From.Text());
        const std::string subject = DecodeHeaderWord(m.Subject);
        EXPECT_EQ(sender, plat::Gbk(r.sender)) << r.from;
        EXPECT_EQ(subject, plat::Gbk(r.shownSubject)) << r.subject;

        // The header pass gets the raw lines, still encoded, while sender and subject go in
        // decoded. Options stay at their defaults and size rules are absent, so the fixed size of
        // 100 decides nothing.
        TMessageClassifier k(rules, {});
        k.HeaderPass(lines);
        k.MisdeliveryAndTrust("bob", sender);
        k.HeaderBlacklist(sender, 100, subject);
        EXPECT_EQ(k.Verdict(), r.verdict) << r.from << " / " << r.subject;
        EXPECT_EQ(k.SpamReason(), plat::Gbk(r.reason)) << r.from << " / " << r.subject;
    }
}

// Shows what the header pass keeps: relay lines lose "Received: from" but keep the blank after it,
// and recipient lines lose their label.
TEST(Classify, HeaderPassCollectsRecipientAndRelayLines)
{
    TRuleLists rules;
    // Matches the second relay line only, so the search must go past the first.
    rules.AddrRules = {"second"};
    TMessageClassifier k(rules, {});
    k.HeaderPass({"Received: from first.host by x", "Received: from second.host by y", "To: a@b",
                  "In-Reply-To: <m@x>", "Reply-To: r@x"});
    EXPECT_EQ(k.ReceivedLines(), (std::vector<std::string>{" first.host by x", " second.host by y"}));
    // In-Reply-To keeps what is left of its name; Reply-To lines never become
    // the recipient text.
    EXPECT_EQ(k.ToLines(), (std::vector<std::string>{"a@b", "In- <m@x>", "r@x"}));
    EXPECT_EQ(k.RecipientText(), " a@b");
    // The site reported is the text of the rule, "second", and not the host name "second.host" it
    // was found in.
    EXPECT_EQ(k.RelaySite(), "second");
}

// Covers the three kinds of verdict line: spam that is kept, spam to be deleted, and a message
// with nothing against it.
TEST(Classify, VerdictLines)
{
    TClassifyOptions o;
    o.checkDeliver = true;
    const TRuleLists none;
    TMessageClassifier k(none, o);
    // The header pass is left out on purpose of this case: with no To line collected and the
    // delivery check on, the message counts as misdelivered.
    k.MisdeliveryAndTrust("bob", "a@b");
    k.HeaderBlacklist("a@b", 1, "");
    EXPECT_EQ(k.VerdictLine(), "!! " + plat::Gbk("这封信投递错误！"));
    // Set after the first classifier has given its line; only the next one is built with deletion
    // on.
    o.DeleteRubbish = true;
    TRuleLists rules;
    rules.TitleRules = {"t"};
    TMessageClassifier d(rules, o);
    d.HeaderPass(kToBob);
    d.MisdeliveryAndTrust("bob", "a@b");
    d.HeaderBlacklist("a@b", 1, "t");
    // Spam together with DeleteRubbish asks for deletion at once, and the line then reads as a
    // deletion with its reason instead of starting with "!! ". No server takes part here, so the
    // wording follows from verdict and option alone.
    EXPECT_TRUE(d.DeleteAtOnce());
    EXPECT_EQ(d.VerdictLine(), plat::Gbk("该信息已从服务器上删除！原因: 主题标识特征串\"t\"存在于黑名单中。"));
    TMessageClassifier f(none, {});
    f.HeaderPass(kToBob);
    f.MisdeliveryAndTrust("bob", "a@b");
    f.HeaderBlacklist("a@b", 1, "");
    // A merely suspicious message gets an empty line.
    EXPECT_EQ(f.VerdictLine(), "");
}

} // namespace
