// Whole check runs against a private Dovecot: verdicts, records, files,
// report, status texts, category counts and the one finish.
#include "tests/engine/RunTestKit.h"

#include <algorithm>

#include "engine/WinReg.h"
#include "tests/servers/Dovecot.h"

using namespace runtest;

namespace {

// Tests in this suite share the helper below and the server_ of the base class. Each test adds
// user names of its own, such as kill1 or long1, so its message counts do not depend on what
// another test put on the server.
class CheckRun : public DovecotSuite<CheckRun> {
protected:
    std::function<int(const std::string&)> Ports()
    {
        int dovecot = server_->Port();
        int closed = testsrv::FreeLoopbackPort();
        return [dovecot, closed](const std::string& host) { return host == "127.0.0.2" ? closed : dovecot; };
    }
};

// A record counts as spam when its Verdict field is exactly "Yes"; "friend" and the empty verdict
// add 0.
int CountSpam(const std::vector<MailListRecord>& v)
{
    int n = 0;
    for (const auto& r : v)
        n += r.Verdict == "Yes";
    return n;
}

// Runs accounts with different fates through one summary check: an empty box, a wrong password, a
// password with separators, one message per rule, a box to be cleared in bulk, and a host that
// does not answer. The expectations then follow the results from the status texts through the
// record files to the captions.
TEST_F(CheckRun, SixAccountsOneFinish)
{
    auto& s = *server_;
    s.AddUser("empty1", "pw");
    s.AddUser("wrong1", "right");
    // The bars in this password must come through the settings file unchanged, or the login fails
    // and the pipe1 expectations below with it.
    s.AddUser("pipe1", "a|b|c");
    s.AddUser("rules1", "pw");
    s.AddUser("mass1", "pw");
    s.AddMessage("pipe1", Mail("friend@friends.example", "pipe1@127.0.0.1", "hello", "<p1@x>"));

    // One message per rule list and size operator.
    const std::string tiny = "From: a@ok.example\nTo: rules1@h\nSubject: t\nMessage-ID: <tiny@x>\n\nx\n";
    // The size of this message is measured with Pop3Size and becomes the "==" rule, so no other
    // message of the account may have the same size. The body differs from the default one for
    // that reason.
    const std::string exact = Mail("b@ok.example", "rules1@h", "exact size", "<exact@x>", "", "exactly\n");
    const std::string big = Mail("c@ok.example", "rules1@h", "big", "<big@x>", "", std::string(6000, 'b') + "\n");
    // Nine messages: seven that each trip a rule, one from a trusted sender and one that nothing
    // matches. The counts 7, 1 and 1 further down rest on this list, so a message added here
    // changes them, as well as the totals of 10.
    const std::vector<std::string> rulesMail = {
        Mail("Spammer <spammer@bad.example>", "rules1@h", "offer", "<sender@x>"),
        Mail("d@ok.example", "rules1@h", "relayed", "<relay@x>",
             "Received: from mx.relay.evil ([10.1.2.3]) by h\nReceived: from a.ok by b\n"),
        tiny, exact, big,
        Mail("e@ok.example", "rules1@h", "Cheap PILLS now", "<subject@x>"),
        Mail("f@ok.example", "list@lists.example", "misdelivered", "<deliver@x>"),
        Mail("boss@friends.example", "rules1@h", "trusted", "<trust@x>"),
        Mail("g@ok.example", "rules1@h", "plain", "<plain@x>"),
    };
    for (const auto& m : rulesMail)
        s.AddMessage("rules1", m);
    // Eleven messages, one more than the ClearMoreRubNum of 10 set below, so that the question
    // about clearing the mailbox is asked.
    for (int i = 0; i < 11; ++i)
        s.AddMessage("mass1", Mail("m@ok.example", "mass1@h", "flood " + std::to_string(i), "<m" + std::to_string(i) + "@x>"));

    AppFolder app;
    // Seven lines but six different accounts. In the length rules tiny meets "<=", exact meets
    // "==" and big, with a body of 6000 characters, meets ">=5000"; the plain message has to lie
    // between these sizes and miss all three.
    app.WriteSettings({{"empty1", "127.0.0.1", "pw"},
                       {"wrong1", "127.0.0.1", "nope"},
                       {"pipe1", "127.0.0.1", "a|b|c"},
                       {"rules1", "127.0.0.1", "pw"},
                       {"mass1", "127.0.0.1", "pw"},
                       {"rules1", "127.0.0.1", "pw"},   // listed twice: checked once
                       {"nobody", "127.0.0.2", "pw"}},
                      {{"RMail_addr", {"bad.example", "relay.evil"}},
                       {"RMail_Length", {"==" + std::to_string(Pop3Size(exact)), ">=5000", "<=" + std::to_string(Pop3Size(tiny))}},
                       {"RMail_title", {"pills"}},
                       {"RMail_Deliver", {"lists.example"}},
                       {"RMail_trust", {"friends.example"}}});

    Harness h(app, Ports());
    h.plan.checkDeliver = true;
    h.plan.ClearMoreRubNum = 10;
    // Two answers are queued for the two questions the run puts; the first question is the one
    // that names the 11 letters.
    h.port.answers = {true, true};
    // The order matters: captions are looked up by position, and rules1 is the fourth entry, hence
    // index 3 at the end of the test.
    h.port.SetAccounts({"empty1[127.0.0.1]", "wrong1[127.0.0.1]", "pipe1[127.0.0.1]", "rules1[127.0.0.1]",
                        "mass1[127.0.0.1]", "nobody[127.0.0.2]"});
    h.controller->StartSummaryCheck();
    ASSERT_TRUE(h.WaitIdle());
    // The port's counters are read after the run is idle and the main queue has been pumped, so
    // that a finish reported twice shows up as a 2.
    h.main.Pump();

    // Exactly one finish.
    EXPECT_EQ(h.port.checkDisabled, 1);
    EXPECT_EQ(h.port.checkEnabled, 1);
    EXPECT_EQ(h.port.reportsSet, 1);
    EXPECT_EQ(h.controller->State().AccountCount, 6);

    // Status texts.
    EXPECT_TRUE(h.port.SawStatus("wrong1@127.0.0.1" + U("访问失败！")));
    EXPECT_TRUE(h.port.SawStatus("nobody@127.0.0.2" + U("访问失败！")));
    EXPECT_TRUE(h.port.SawStatus(U("检测到 0 封信件在127.0.0.1[empty1] 中，共占用空间0Kb")));
    EXPECT_TRUE(h.port.SawStatus("pipe1[127.0.0.1]" + U(" 共有 1 封新邮件等待您接收!")));
    EXPECT_TRUE(h.port.SawStatus("127.0.0.1[mass1]Number: 11 deleted!"));
    EXPECT_EQ(h.port.panels[0], U("邮箱：6个"));
    ASSERT_EQ(h.port.questions.size(), 2u);
    EXPECT_NE(h.port.questions[0].find(U("信件数量多达 11 封")), std::string::npos);
    EXPECT_TRUE(h.port.log.size() > 10);

    // The mass-cleared mailbox is empty and, read again, nothing is examined.
    EXPECT_TRUE(s.Messages("mass1").empty());
    EXPECT_EQ(app.Records("tmp/mass12127.0.0.1.sha").size(), 0u);

    // Verdicts of the rules account.
    auto spa = app.Records("tmp/rules12127.0.0.1.spa");
    auto sha = app.Records("tmp/rules12127.0.0.1.sha");
    auto news = app.Records("tmp/rules12127.0.0.1.new");
    EXPECT_EQ(spa.size(), 7u);
    EXPECT_EQ(CountSpam(spa), 7);
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(news[0].MessageKey, "<trust@x>");
    EXPECT_EQ(news[0].Verdict, "friend");
    ASSERT_EQ(sha.size(), 1u);
    EXPECT_EQ(sha[0].MessageKey, "<plain@x>");
    EXPECT_EQ(sha[0].Mailbox, "rules1[127.0.0.1]");
    EXPECT_TRUE(app.Exists("tmp/deleted/rules12127.0.0.1.del"));
    EXPECT_TRUE(app.Exists("tmp/_sender@x_.msg"));
    // The sender of pipe1's message matches the trust rule friends.example, which is why its
    // record is looked for in .new and not in .sha.
    EXPECT_EQ(app.Records("tmp/pipe12127.0.0.1.new").size(), 1u);

    // The report is spread over three files, so they are joined in order before searching; a
    // reason may stand in any of them.
    std::string reports = app.Read("tmp/mailMsg1.tmp") + app.Read("tmp/mailMsg2.tmp") + app.Read("tmp/mailMsg3.tmp");
    for (const char* reason : {"!! 发件人地址特征串\"bad.example\"存在于黑名单中。", "!! 转信网站 relay.evil存在于黑名单中。",
                               "信件长度:\"" , "!! 主题标识特征串\"pills\"存在于黑名单中。", "!! 这封信投递错误！",
                               "可信任的信件，来自:  boss@friends.example"})
        EXPECT_NE(reports.find(U(reason)), std::string::npos) << reason;
    // The reason for a length rule names the size of the message and not the rule, so each of the
    // three sizes must appear.
    for (long long size : {Pop3Size(tiny), Pop3Size(exact), Pop3Size(big)})
        EXPECT_NE(reports.find(U("信件长度:\"") + std::to_string(size) + "\""), std::string::npos) << size;
    // Senders are numbered from the lowest Received header upwards, because a relay puts its line
    // above the older ones. The mail has mx.relay.evil on top and a.ok below it, so a.ok is number
    // 1.
    EXPECT_NE(reports.find(U("   第 1个发件者： a.ok by b")), std::string::npos);

    // Brief report and the saved list.
    ASSERT_GE(h.port.report.size(), 4u);
    EXPECT_EQ(h.port.report.front(), U("邮件检测报告"));
    EXPECT_EQ(h.port.report[h.port.report.size() - 2], std::string(50, '='));
    EXPECT_EQ(h.port.report.back(), "Velmora reported");
    EXPECT_EQ(h.port.broughtUp, 1);
    // One message of pipe1 and nine of rules1 make 10. The empty, failed and cleared accounts add
    // neither a record nor a row.
    EXPECT_EQ(app.Records("tmp/all.rec").size(), 10u);
    EXPECT_EQ(h.rows.RowCount(), 10u);

    // Category counts of the rules account (node 3).
    EXPECT_EQ(h.port.captions[3][0], U("友好邮件 (1)"));
    EXPECT_EQ(h.port.captions[3][1], U("可疑邮件 (1)"));
    EXPECT_EQ(h.port.captions[3][2], U("垃圾邮件 (7)"));
    EXPECT_EQ(h.port.captions[3][3], U("已猎杀邮件"));
    EXPECT_EQ(h.port.captions[0][0], U("友好邮件"));
}

// Two identical mailboxes, each with spam at places 1 and 3. The first run goes through and its
// deletions stand; the second is stopped at the third message, and what it had already marked must
// be taken back everywhere: server, records, rows, message files and report.
TEST_F(CheckRun, DeleteRubbishAndStopInsideAHandOver)
{
    auto& s = *server_;
    s.AddUser("kill1", "pw");
    s.AddUser("stop1", "pw");
    for (const char* user : {"kill1", "stop1"}) {
        s.AddMessage(user, Mail("x@bad.example", "u@h", "spam a", std::string("<a-") + user + "@x>"));
        s.AddMessage(user, Mail("y@ok.example", "u@h", "keep", std::string("<b-") + user + "@x>"));
        s.AddMessage(user, Mail("z@bad.example", "u@h", "spam c", std::string("<c-") + user + "@x>"));
        s.AddMessage(user, Mail("w@ok.example", "u@h", "keep 2", std::string("<d-") + user + "@x>"));
    }
    AppFolder app;
    app.WriteSettings({{"kill1", "127.0.0.1", "pw"}}, {{"RMail_addr", {"bad.example"}}});
    {
        // The inner block ends this Harness before the settings are rewritten and a second one is
        // started on the same folder.
        Harness h(app, Ports());
        h.plan.DeleteRubbish = true;
        h.controller->StartSummaryCheck();
        ASSERT_TRUE(h.WaitIdle());
        auto left = s.Messages("kill1");
        ASSERT_EQ(left.size(), 2u);
        EXPECT_NE(left[0].find("<b-kill1@x>"), std::string::npos);
        auto del = app.Records("tmp/deleted/kill12127.0.0.1.del");
        ASSERT_EQ(del.size(), 2u);
        EXPECT_EQ(del[0].DeleteState, "Deleted");
        // The exclamation mark on the number belongs to a deleted message; the kept ones below
        // have plain numbers.
        EXPECT_EQ(del[0].SeqNo, "1!");
        EXPECT_TRUE(app.Exists("tmp/deleted/_a_kill1@x_.msg"));
        auto news = app.Records("tmp/kill12127.0.0.1.sha");
        ASSERT_EQ(news.size(), 2u);
        // Kept messages are numbered by their place in the mailbox after the deletion: the second
        // and fourth messages become 1 and 2.
        EXPECT_EQ(news[0].SeqNo, "1");
        EXPECT_EQ(news[1].SeqNo, "2");
    }
    // Stop asked from inside the status hand-over of the third message.
    app.WriteSettings({{"stop1", "127.0.0.1", "pw"}}, {{"RMail_addr", {"bad.example"}}});
    Harness h(app, Ports());
    h.plan.DeleteRubbish = true;
    h.port.onStatus = [&](const std::string& t) {
        if (t == U("正在检查第 3 封邮件！"))
            h.controller->Stop();
    };
    h.controller->StartSummaryCheck();
    ASSERT_TRUE(h.WaitIdle());
    // POP3 carries out deletions when the session ends with QUIT, so a stopped session can leave
    // all four messages in place although the first had been marked.
    EXPECT_EQ(s.Messages("stop1").size(), 4u);
    EXPECT_TRUE(app.Records("tmp/deleted/stop12127.0.0.1.del").empty());
    auto spa = app.Records("tmp/stop12127.0.0.1.spa");
    // The message being announced when Stop came is still examined. That gives spam records for
    // messages 1 and 3 and rows for 1 to 3; the fourth is not reached.
    ASSERT_EQ(spa.size(), 2u);
    for (const auto& r : spa) {
        EXPECT_EQ(r.DeleteState, "");
        EXPECT_EQ(r.SizeText.find('!'), std::string::npos);
    }
    ASSERT_EQ(h.rows.RowCount(), 3u);
    for (const auto& row : h.rows.Rows())
        EXPECT_NE(row.SubItems[siDeleteState], "Deleted");
    // A spam row whose deletion was taken back stays ticked, so a later delete run would pick it
    // up.
    EXPECT_TRUE(h.rows.Row(0).Checked);
    // The message file must be in tmp again and not in tmp/deleted.
    EXPECT_TRUE(app.Exists("tmp/_a_stop1@x_.msg"));
    std::string report = app.Read("tmp/mailMsg1.tmp") + app.Read("tmp/mailMsg2.tmp") + app.Read("tmp/mailMsg3.tmp");
    EXPECT_EQ(report.find(U("该信息已从服务器上删除")), std::string::npos);
}

// A long mailbox's report is written while it is examined, but never past
// the verdict line of a deletion that Stop may still take back.
TEST_F(CheckRun, LongMailboxReportKeepsATakenBackDeletionInPlace)
{
    auto& s = *server_;
    s.AddUser("long1", "pw");
    // Some 15 report lines a message: the report is written once before the
    // spam, and more than that many lines follow it.
    constexpr int kMessages = 310, kSpam = 140, kStopAt = 300;
    // Message 140 alone comes from the blacklisted domain, so one verdict line is expected in the
    // whole report.
    for (int i = 1; i <= kMessages; ++i)
        s.AddMessage("long1", Mail(i == kSpam ? "x@bad.example" : "y@ok.example", "u@h", "m " + std::to_string(i),
                                   "<m" + std::to_string(i) + "@x>"));
    AppFolder app;
    app.WriteSettings({{"long1", "127.0.0.1", "pw"}}, {{"RMail_addr", {"bad.example"}}});
    Harness h(app, Ports());
    h.plan.DeleteRubbish = true;
    const std::string stopText = U("正在检查第 ") + std::to_string(kStopAt) + U(" 封邮件！");
    h.port.onStatus = [&](const std::string& t) {
        if (t == stopText)
            h.controller->Stop();
    };
    h.controller->StartSummaryCheck();
    ASSERT_TRUE(h.WaitIdle());
    // The spam at 140 was marked long before the stop at 300, and it must still be on the server.
    EXPECT_EQ(s.Messages("long1").size(), static_cast<std::size_t>(kMessages));

    std::vector<std::string> file;
    for (int i = 1; i <= 3; ++i)
        for (auto& l : plat::SplitLines(app.Read("tmp/mailMsg" + std::to_string(i) + ".tmp")))
            file.push_back(std::move(l));
    const std::string dashes(50, '-');
    int sections = 0, keptAt = 0, kept = 0;
    for (const auto& l : file) {
        // A line of 50 dashes opens the section of each examined message, so the running count is
        // the number of the message the following lines belong to.
        sections += l == dashes;
        // When a deletion is taken back, the verdict line reads as for spam that was left on the
        // server, starting with "!! ". It must stand in section 140; a line added at the end of
        // the report would be counted under 300.
        if (l.rfind("!! ", 0) == 0) {
            ++kept;
            keptAt = sections;
        }
    }
    EXPECT_EQ(sections, kStopAt);   // the message whose status was showing is examined
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(keptAt, kSpam);
    // The brief report holds the report as the file does.
    ASSERT_EQ(h.port.report.size(), file.size() + 4);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), h.port.report.begin() + 2));
}

// A row reaches the list only once its message's files exist, so that the
// newest row can be opened while the check goes on.
TEST_F(CheckRun, ARowsFilesExistBeforeTheRow)
{
    auto& s = *server_;
    s.AddUser("files1", "pw");
    for (int i = 1; i <= 40; ++i)
        s.AddMessage("files1", Mail("y@ok.example", "u@h", "m " + std::to_string(i), "<f" + std::to_string(i) + "@x>",
                                    "", "body " + std::to_string(i) + "\n"));
    AppFolder app;
    app.WriteSettings({{"files1", "127.0.0.1", "pw"}});
    // Looks for the files from inside the append notification, the earliest moment a user of the
    // list can learn of the row. Misses are collected and judged after the run.
    struct FileCheck : MailListModel::Listener {
        const AppFolder* app = nullptr;
        const MailListModel* rows = nullptr;
        bool content = false;
        int seen = 0;
        std::vector<std::string> missing;
        void RowsAboutToBeReset() override {}
        void RowsReset() override {}
        void RowsAboutToBeAppended(std::size_t, std::size_t) override {}
        void RowsAppended(std::size_t first, std::size_t count) override
        {
            for (std::size_t i = first; i < first + count; ++i, ++seen) {
                const std::string stem = MakeFileStem(rows->Row(i).SubItems[siMessageKey]);
                if (!app->Exists("tmp/" + stem + ".msg"))
                    missing.push_back(stem + ".msg");
                // A content check also saves the body text, under the stem without an extension; a
                // summary check is not asked for that file.
                if (content && !app->Exists("tmp/" + stem))
                    missing.push_back(stem);
            }
        }
        void RowChanged(std::size_t) override {}
    };
    for (bool content : {false, true}) {
        SCOPED_TRACE(content ? "content check" : "summary check");
        // Both rounds read the same message IDs, so files left by the first would satisfy the
        // second. The folder is emptied, and tmp/deleted is made again for the run.
        std::filesystem::remove_all(app.Dir() + "tmp");
        std::filesystem::create_directories(app.Dir() + "tmp/deleted");
        Harness h(app, Ports());
        FileCheck check;
        check.app = &app;
        check.rows = &h.rows;
        check.content = content;
        h.rows.SetListener(&check);
        if (content)
            h.controller->StartContentCheck();
        else
            h.controller->StartSummaryCheck();
        ASSERT_TRUE(h.WaitIdle());
        // check is declared after h and so destroyed before it; the list must not keep a pointer
        // to it.
        h.rows.SetListener(nullptr);
        EXPECT_EQ(check.seen, 40);
        // The streamed text is evaluated just when the expectation fails, and then missing has a
        // first entry to show.
        EXPECT_TRUE(check.missing.empty()) << check.missing.size() << " of 40, first " << check.missing.front();
    }
}

// First a content check, which reads bodies and judges them by the content rules, then a summary
// check over Message-IDs of unusual shape.
TEST_F(CheckRun, ContentCheckAndOddMessageIds)
{
    auto& s = *server_;
    s.AddUser("body1", "pw");
    s.AddUser("ids1", "pw");
    const std::string multipart =
        "From: a@ok.example\nTo: body1@h\nSubject: with attachment\nMessage-ID: <mp@x>\nMIME-Version: 1.0\n"
        "Content-Type: multipart/mixed; boundary=\"BB\"\n\n"
        "--BB\nContent-Type: text/plain; charset=us-ascii\n\nfirst line\nsecond line\n"
        "--BB\nContent-Type: application/octet-stream; name=\"data.bin\"\nContent-Transfer-Encoding: base64\n"
        "Content-Disposition: attachment; filename=\"data.bin\"\n\nAAECAw==\n--BB--\n";
    s.AddMessage("body1", multipart);
    s.AddMessage("body1", Mail("b@ok.example", "body1@h", "plain", "<pl@x>", "", "buy WIDGETS today\n"));
    // With its brackets this ID is 400 characters long. It and the bare word "deleted" in the next
    // message must not disturb the row of the message that follows them.
    s.AddMessage("ids1", Mail("a@ok.example", "ids1@h", "long id", "<" + std::string(398, 'L') + ">"));
    s.AddMessage("ids1", Mail("b@ok.example", "ids1@h", "deleted id", "deleted"));
    s.AddMessage("ids1", Mail("c@ok.example", "ids1@h", "after", "<after@x>"));

    AppFolder app;
    // The RMail_MsgID list is matched against the body text, without regard to letter case:
    // "widgets" finds "WIDGETS" in the second message.
    app.WriteSettings({{"body1", "127.0.0.1", "pw"}}, {{"RMail_MsgID", {"widgets"}}});
    {
        Harness h(app, Ports());
        h.controller->StartContentCheck();
        ASSERT_TRUE(h.WaitIdle());
        // The saved text has the lines of the text part with CRLF ends, followed by one line
        // naming the attachment and its type; the attachment's data is not in it.
        EXPECT_EQ(app.Read("tmp/_mp@x_"), "first line\r\nsecond line\r\n" + U("附件：") +
                                              "data.bin[application/octet-stream; name=\"data.bin\"]\r\n");
        auto spa = app.Records("tmp/body12127.0.0.1.spa");
        ASSERT_EQ(spa.size(), 1u);
        EXPECT_EQ(spa[0].MessageKey, "<pl@x>");
        std::string report = app.Read("tmp/mailMsg1.tmp") + app.Read("tmp/mailMsg2.tmp") + app.Read("tmp/mailMsg3.tmp");
        EXPECT_NE(report.find(U("信件内文:")), std::string::npos);
        EXPECT_NE(report.find(U("信息标识特征串\"widgets\"")), std::string::npos);
    }
    app.WriteSettings({{"ids1", "127.0.0.1", "pw"}});
    Harness h(app, Ports());
    h.controller->StartSummaryCheck();
    ASSERT_TRUE(h.WaitIdle());
    ASSERT_EQ(h.rows.RowCount(), 3u);
    EXPECT_EQ(h.rows.Row(2).SubItems[siMessageKey], "<after@x>");
    EXPECT_EQ(h.rows.Row(2).SubItems[siSubject], "after");
}

} // namespace
