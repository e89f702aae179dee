// The file formats behind the configuration wizard: filter files, the rule
// lists' editing rules, the IP table's load, save, import and export, and the
// wizard's settings load and save.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "engine/FilterFile.h"
#include "engine/IpTableEdit.h"
#include "engine/RuleEdit.h"
#include "engine/SettingsFile.h"
#include "engine/WizardSettings.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "tests/engine/EngineDataScratch.h"

namespace {

using plat::Gbk;

// A row counts as equal only when its bytes match, so "abc" and "ABC" both stay, while the second
// "abc" takes out the first one before it goes in. The list ends with five rows after six adds.
TEST(RuleEdit, SortedAddReplacesAnEqualRowAndKeepsTheTextOrder)
{
    std::vector<std::string> rows;
    AddSortedRow(rows, "abc");
    AddSortedRow(rows, "Zed");
    AddSortedRow(rows, "1free");
    AddSortedRow(rows, Gbk("赚钱"));
    AddSortedRow(rows, "ABC");
    TSortedAdd again = AddSortedRow(rows, "abc");
    // npos means that no equal row was taken out, so any other value is the index where the old
    // "abc" stood.
    EXPECT_NE(again.removed, std::string::npos);
    // Digits, then letters without case (lowercase first), then Chinese.
    EXPECT_EQ(rows, (std::vector<std::string>{"1free", "abc", "ABC", "Zed", Gbk("赚钱")}));
    // The characters read mian and zhuan, so the first sorts lower. The line below it puts
    // punctuation before digits.
    EXPECT_LT(SystemTextCompare(Gbk("免费"), Gbk("赚钱")), 0);   // pinyin order
    EXPECT_LT(SystemTextCompare("-x", "0"), 0);
}

TEST(RuleEdit, MergingManyRulesLeavesWhatAddingThemOneByOneLeaves)
{
    // Short texts from a few bytes that differ in class and letter case, so
    // that equal, case-equal and new texts all meet.
    const std::vector<std::string> pieces = {"a", "A", "b", "1", "-", Gbk("免"), Gbk("赚"), "=="};
    std::mt19937 random(11);
    auto text = [&] {
        std::string t;
        for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n)
            t += pieces[random() % pieces.size()];
        return t;
    };
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<std::string> rows;
        for (int i = static_cast<int>(random() % 12); i > 0; --i)
            AddSortedRow(rows, text());
        std::vector<std::string> texts;
        for (int i = static_cast<int>(random() % 12); i > 0; --i)
            texts.push_back(text());
        std::vector<std::string> oneByOne = rows;
        for (const std::string& t : texts)
            AddSortedRow(oneByOne, t);
        EXPECT_EQ(MergeSortedRows(rows, texts), oneByOne) << trial;
    }
}

// The operator codes are 0 for "==", 1 for ">=" and 2 for "<=". The second argument of
// LengthRuleOperator is the choice already made, handed back when the rule holds no operator.
// LengthRuleCount drops the first two bytes whatever they are, so "1234" gives "34" and "5>==2"
// gives "==2".
TEST(RuleEdit, LengthRulesTakeApartAsThePageDoes)
{
    struct Case {
        const char* rule;
        int op;
        const char* count;
    } cases[] = {
        {"<=300", 2, "300"}, {">=5000", 1, "5000"}, {"==1024", 0, "1024"},
        {"1234", 1, "34"},   // no operator: the choice stays, two bytes go
        {"5>==2", 0, "==2"}, // "==" anywhere wins
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LengthRuleOperator(c.rule, 1), c.op) << c.rule;
        EXPECT_EQ(LengthRuleCount(c.rule), c.count) << c.rule;
    }
    // The way back joins the operator text and the count, so a rule built here comes apart again
    // into the same two parts.
    EXPECT_EQ(LengthRule(1, "5000"), ">=5000");
    EXPECT_EQ(LengthRule(0, "1000"), "==1000");
}

// Each rule is stored as a key with an empty value, under its section, in the order Title, length,
// Deliver, Mail. Because the rules are keys, a second export finds them already there and changes
// nothing.
TEST(FilterFile, ExportAndImportRoundTripAndTwiceLeavesEachRuleOnce)
{
    EngineDataScratch dir;
    TFilterRules rules;
    rules.Title = {Gbk("免费"), "Money"};
    rules.Length = {"==1024", ">=20"};
    rules.Deliver = {"news@list.example"};
    rules.Mail = {"spam.example.com"};
    const std::string path = dir.Path("mine.rub");
    WriteFilterFile(path, rules);
    const std::string once = EngineDataScratch::Read(path);
    EXPECT_EQ(once, "[Title]\r\n" + Gbk("免费") + "=\r\nMoney=\r\n[length]\r\n==1024=\r\n>=20=\r\n"
                    "[Deliver]\r\nnews@list.example=\r\n[Mail]\r\nspam.example.com=\r\n");
    // Keys match without regard to ASCII case, so "MONEY" meets the stored "Money" and the file
    // stays byte for byte the same. The extra rule is popped again before the comparison below,
    // because reading gives back only "Money".
    rules.Title.push_back("MONEY");   // the same rule in other letters
    WriteFilterFile(path, rules);
    EXPECT_EQ(EngineDataScratch::Read(path), once);
    rules.Title.pop_back();
    EXPECT_EQ(ReadFilterFile(path), rules);

    // The extension is added only when the last part of the path has no dot. In "/m.d/mine" the
    // dot belongs to the folder, so ".rub" is still added.
    EXPECT_EQ(WithRubExtension("/m/mine"), "/m/mine.rub");
    EXPECT_EQ(WithRubExtension("/m/mine.txt"), "/m/mine.txt");
    EXPECT_EQ(WithRubExtension("/m.d/mine"), "/m.d/mine.rub");
}

// Export merges into the file instead of replacing it: comments, foreign sections and old rules
// stay. "[mail]" serves as the Mail section although its case differs.
TEST(FilterFile, ExportAddsToAnExistingFileInItsSections)
{
    EngineDataScratch dir;
    const std::string path = dir.Path("old.rub");
    EngineDataScratch::Write(path, "; kept\r\n[mail]\r\nold.example=\r\n\r\n[Other]\r\nx=1\r\n");
    TFilterRules rules;
    rules.Mail = {"new.example", "OLD.example"};
    rules.Title = {"t"};
    WriteFilterFile(path, rules);
    // The new rule goes after the section's last key and before the blank line, and "OLD.example"
    // is dropped as a repeat of "old.example". Sections the file lacked are appended in export
    // order, even those without rules, such as "[length]".
    EXPECT_EQ(EngineDataScratch::Read(path), "; kept\r\n[mail]\r\nold.example=\r\nnew.example=\r\n\r\n[Other]\r\nx=1\r\n"
                                             "[Title]\r\nt=\r\n[length]\r\n[Deliver]\r\n");
}

// The wanted lists are in the order Title, Length, Deliver, Mail. Keys outside a section are
// ignored, "five" is skipped for lack of a "=", blanks around a key go, and "a" repeats "A". When
// a section name occurs twice only the first one is read, so "y.example" is missing. Bare line
// feeds end lines too.
TEST(FilterFile, OddFilesReadWhatTheyHold)
{
    EngineDataScratch dir;
    struct Case {
        const char* bytes;
        TFilterRules want;
    } cases[] = {
        {"no sections at all\r\nrule=\r\n", {}},
        {"", {}},
        {"[LENGTH]\r\n  ==1024=  \r\nfive\r\n[title]\r\nA=\r\na=\r\n", {{"A"}, {"==1024"}, {}, {}}},
        {"[Mail]\nx.example=\n[Mail]\ny.example=\n", {{}, {}, {}, {"x.example"}}},
    };
    for (const auto& c : cases) {
        const std::string path = dir.Path("odd.rub");
        EngineDataScratch::Write(path, c.bytes);
        EXPECT_EQ(ReadFilterFile(path), c.want) << c.bytes;
    }
    // A missing file reads as no rules at all, not as an error.
    EXPECT_EQ(ReadFilterFile(dir.Path("missing.rub")), TFilterRules{});
}

IpRangeRecord Rec(const char* start, const char* stop, const std::string& area, const std::string& place)
{
    return {start, stop, area, place};
}

// Joins the encoded records with no header and nothing between them. That is the whole table
// format, so a test can damage a table just by adding a few bytes at its end.
std::string Table(const std::vector<IpRangeRecord>& records)
{
    std::string out;
    for (const auto& r : records)
        out += EncodeIpRangeRecord(r);
    return out;
}

TEST(IpTableEdit, LoadPrefersTheUsersTableAndNormalisesRows)
{
    EngineDataScratch dir;
    // With no table on disk the list is simply empty.
    EXPECT_TRUE(LoadIpRows(dir.Dir()).empty());
    ::mkdir(dir.Path("setting").c_str(), 0700);
    EngineDataScratch::Write(dir.Path("setting/ip.dat"), Table({Rec("001.000.000.000", "001.255.255.255", "a", "b")}));
    // Only ip.dat exists so far, so it is the one loaded. The next step adds a user table beside
    // it, which then hides this row.
    EXPECT_EQ(LoadIpRows(dir.Dir()).size(), 1u);
    // A short last piece is ignored; blanks in addresses read as zeros.
    EngineDataScratch::Write(dir.Path("setting/IPUSER.DAT"),
                             Table({Rec("061.139.  1.  1", "061.141.255.255", "  " + Gbk("四川") + " ", Gbk("成都"))}) + "xx");
    // The user table is found although its name is in capitals here and SaveIpRows writes it in
    // lower case.
    std::vector<TIpRow> rows = LoadIpRows(dir.Dir());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (TIpRow{"061.139.001.001", "061.141.255.255", Gbk("四川"), Gbk("成都")}));
}

TEST(IpTableEdit, SaveTrimsCutsWholeCharactersAndWritesOnlyTheWizardsTable)
{
    EngineDataScratch dir;
    std::string longArea;
    for (int i = 0; i < 15; ++i)
        longArea += Gbk("省");
    std::vector<TIpRow> rows = {{"010.000.000.000", "010.255.255.255", " " + longArea + " ", " x "},
                                {"020.000.000.000", "020.255.255.255", "a" + longArea, "p"}};
    std::string failed;
    ASSERT_TRUE(SaveIpRows(dir.Dir(), rows, failed));
    std::vector<IpRangeRecord> back;
    ASSERT_TRUE(ReadIpTable(dir.Path("setting/ipuser.dat"), back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Area, longArea);   // 30 bytes: fifteen whole characters
    EXPECT_EQ(back[0].Place, "x");
    EXPECT_EQ(back[1].Area, "a" + longArea.substr(0, 28));   // never half a character
    // The check's folder is the user's: no save makes a table there, none
    // replaces one, so modal/ip.dat stays what the check falls back to.
    EXPECT_FALSE(EngineDataScratch::Exists(dir.Path("modal")));
    ::mkdir(dir.Path("modal").c_str(), 0700);
    const std::string placed = Table({Rec("001.000.000.000", "001.255.255.255", "own", "table")});
    EngineDataScratch::Write(dir.Path("modal/ipuser.dat"), placed);
    ASSERT_TRUE(SaveIpRows(dir.Dir(), rows, failed));
    EXPECT_EQ(EngineDataScratch::Read(dir.Path("modal/ipuser.dat")), placed);
    // Copied there by the user, the edited table is the one the check uses.
    EngineDataScratch::Write(dir.Path("modal/ipuser.dat"), EngineDataScratch::Read(dir.Path("setting/ipuser.dat")));
    EXPECT_EQ(LookupIpLocation("020.001.002.003", dir.Path("modal/ipuser.dat")), "(a" + longArea.substr(0, 28) + "@p)");

    // A table that cannot be written (a folder holds its name): the failure
    // names it.
    EngineDataScratch other;
    ::mkdir(other.Path("setting").c_str(), 0700);
    ::mkdir(other.Path("setting/ipuser.dat").c_str(), 0700);
    EngineDataScratch::Write(other.Path("setting/ipuser.dat/x"), "");
    EXPECT_FALSE(SaveIpRows(other.Dir(), rows, failed));
    EXPECT_EQ(failed, other.Path("setting/ipuser.dat"));
    // setting/ as a plain file cannot be a folder.
    EngineDataScratch third;
    EngineDataScratch::Write(third.Path("setting"), "");
    EXPECT_FALSE(SaveIpRows(third.Dir(), rows, failed));
}

// The start address alone decides whether a record is already listed. The caller's rows change in
// place and stay sorted by start.
TEST(IpTableEdit, ImportSkipsListedStartsAndReportsADamagedFile)
{
    EngineDataScratch dir;
    std::vector<TIpRow> rows = {{"010.000.000.000", "010.255.255.255", "a", "b"},
                                {"030.000.000.000", "030.255.255.255", "c", "d"}};
    EngineDataScratch::Write(dir.Path("in.dat"), Table({Rec("020.000.000.000", "020.255.255.255", "e", "f"),
                                                        Rec("010.000.000.000", "010.0.0.9", "dup", "dup"),
                                                        Rec("020.000.000.000", "x", "second", "second"),
                                                        Rec("005.000.000.000", "005.255.255.255", "g", "h")}));
    // Of the four records, 010 is already in the list and the second 020 repeats one added moments
    // earlier by this same import, so two are added. The order becomes 005, 010, 020, 030, and
    // rows[2] holds "e" from the first 020 record.
    TIpImport r = ImportIpRows(dir.Path("in.dat"), rows);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.added, 2u);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].Start, "005.000.000.000");
    EXPECT_EQ(rows[2].Area, "e");
    // All listed already: nothing added, still read whole.
    r = ImportIpRows(dir.Path("in.dat"), rows);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.added, 0u);

    // Unlike loading, import reports a file that is not there.
    EXPECT_FALSE(ImportIpRows(dir.Path("missing.dat"), rows).ok);
    // The three extra bytes are too short for a record. LoadIpRows passes over such a tail, but
    // import sets ok to false and still keeps the records read before it, so a caller must look at
    // added even after a failure.
    EngineDataScratch::Write(dir.Path("cut.dat"), Table({Rec("040.000.000.000", "040.255.255.255", "i", "j")}) + "abc");
    r = ImportIpRows(dir.Path("cut.dat"), rows);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.added, 1u);   // the whole record before the damage stays
}

// Export does none of the trimming that saving does, so the blanks around the area survive. An
// empty list still makes a file, of no bytes, and missing folders are not created.
TEST(IpTableEdit, ExportWritesRowsAsTheyStand)
{
    EngineDataScratch dir;
    EXPECT_TRUE(ExportIpRows(dir.Path("empty.dat"), {}));
    EXPECT_TRUE(EngineDataScratch::Exists(dir.Path("empty.dat")));
    EXPECT_EQ(EngineDataScratch::Read(dir.Path("empty.dat")), "");
    ASSERT_TRUE(ExportIpRows(dir.Path("one.dat"), {{"001.000.000.000", "001.0.0.9", "  blank  ", "p"}}));
    std::vector<IpRangeRecord> back;
    ASSERT_TRUE(ReadIpTable(dir.Path("one.dat"), back));
    EXPECT_EQ(back[0].Area, "  blank  ");
    EXPECT_FALSE(ExportIpRows(dir.Path("no/such/folder.dat"), {}));
}

// Points the key file into the scratch folder, so that saving passwords makes its key there and
// not in the user's own place. GoogleTest builds a new fixture for each test, which gives each one
// a fresh folder and key.
class WizardSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("QUILLRANE_KEYFILE", dir_.Path("key/secret.key").c_str(), 1); }
    void TearDown() override { ::unsetenv("QUILLRANE_KEYFILE"); }
    EngineDataScratch dir_;
};

// Numbers are kept as text, so the leading zeros in "005" are part of the default. ClearMoreRub is
// the one switch checked here that starts on.
TEST_F(WizardSettingsTest, AnEmptyFileLoadsTheWizardsDefaults)
{
    plat::IniFile ini(dir_.Path("wendrake.ini"));
    TWizardSettings s = LoadWizardSettings(ini);
    EXPECT_EQ(s.CheckTime, "005");
    EXPECT_EQ(s.ClearMoreRubNum, "250");
    EXPECT_EQ(s.SkipBytes, "100");
    EXPECT_EQ(s.SmtpPort, "25");
    EXPECT_TRUE(s.ClearMoreRub);
    EXPECT_FALSE(s.AutoCheck || s.DeleteRubbish || s.CheckDeliver || s.CheckNoMsg || s.CheckSkipBytes);
    EXPECT_EQ(s.MyEmail, "");
    EXPECT_TRUE(s.Accounts.empty());
}

TEST_F(WizardSettingsTest, SaveWritesTheWizardsOrderAndLoadsBack)
{
    const std::string path = dir_.Path("wendrake.ini");
    // RMail_title stands between MailCheck and smtp on purpose, so that the section order after
    // the save shows what became of it.
    EngineDataScratch::Write(path, "[MailCheck]\r\nGetMailAddress=1\r\n[RMail_title]\r\nold=\r\n[smtp]\r\nMyEmail=" +
                                       settings::wizard::MyEmailPrompt() + "\r\n");
    plat::IniFile ini(path);
    TWizardSettings s = LoadWizardSettings(ini);
    EXPECT_EQ(s.MyEmail, "");   // the old prompt is no address
    EXPECT_EQ(s.TitleRules, std::vector<std::string>{"old"});
    s.AuthType = 1;
    s.SmtpServer = Gbk("smtp.163.com(网易163)");
    s.SmtpAccount = " me ";
    s.SmtpPassword = "secret";
    // These three cover the number texts: " 5" is saved as "05" with the blank turned to a zero,
    // "10000" stays whole, and an empty text becomes "0".
    s.CheckTime = " 5";
    s.ClearMoreRubNum = "10000";
    s.SkipBytes = "";
    // Both accounts have the user name "u", so the number in braces has to tell their keys apart.
    // The last field of the second one is not stored and loads back empty.
    s.Accounts = {{"pop.a.example", "u", "", ""}, {"pop.b.example", "u", "pw", "ignored"}};
    s.LengthRules = {"==1000", ">=20"};
    // The two differ only in case and would be the same key, so the first spelling is the one
    // saved.
    s.TitleRules = {"Spam", "spam"};
    s.TrustRules = {"friend@x.example"};
    SaveWizardSettings(ini, s);

    std::string bytes = EngineDataScratch::Read(path);
    // The old sections in place, then account and the rule sections that
    // hold rules, in the save's order.
    plat::IniFile back(path);
    // RMail_title has moved behind account: rule sections are removed and written anew at the end,
    // not edited in place. Rule lists that are empty get no section.
    EXPECT_EQ(back.ReadSections(),
              (std::vector<std::string>{"MailCheck", "smtp", "account", "RMail_Length", "RMail_title", "RMail_trust"}));
    // The note in parentheses after the server name is cut off on saving. The "?" default would
    // show up if the key were missing, which keeps a missing key apart from an empty value.
    EXPECT_EQ(back.ReadString("smtp", "SmtpServer", "?"), "smtp.163.com");
    EXPECT_EQ(back.ReadString("smtp", "account", "?"), "me");
    EXPECT_EQ(back.ReadString("smtp", "MyEmail", "?"), "");
    // An entry reads user{number}=server[password], and the brackets stay empty when there is no
    // password.
    EXPECT_NE(bytes.find("u{0}=pop.a.example[]\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("secret"), std::string::npos);
    EXPECT_EQ(bytes.find("=pw"), std::string::npos);
    EXPECT_NE(bytes.find("[RMail_Length]\r\n==1000=\r\n>=20=\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("[RMail_title]\r\nSpam=\r\n[RMail_trust]\r\nfriend@x.example=\r\n"), std::string::npos);
    // The key that was already there keeps its place, and the wizard's keys follow it in a fixed
    // order, with switches written as 0 or 1.
    EXPECT_NE(bytes.find("GetMailAddress=1\r\ncheckSkipBytes=0\r\nSkipBytes=0\r\nautocheck=0\r\ncheckTime=05\r\n"
                         "ClearMoreRub=1\r\nClearMoreRubNum=10000\r\nCheckSummary=1\r\nDeleteRubbish=0\r\n"
                         "checkDeliver=0\r\ncheckNoMsg=0\r\nMailProg=\r\n"),
              std::string::npos);

    // This loads from the second IniFile, which was read from disk after the save, so the
    // passwords have gone through the file and back.
    TWizardSettings again = LoadWizardSettings(back);
    EXPECT_EQ(again.SmtpPassword, "secret");
    EXPECT_EQ(again.Accounts[1].Password, "pw");
    EXPECT_EQ(again.Accounts[1].AccountName, "");
    EXPECT_EQ(again.TitleRules, std::vector<std::string>{"Spam"});
    EXPECT_EQ(again.LengthRules, (std::vector<std::string>{"==1000", ">=20"}));
}

TEST_F(WizardSettingsTest, AFailedSaveLeavesTheFileAsItWas)
{
    const std::string path = dir_.Path("wendrake.ini");
    EngineDataScratch::Write(path, "[account]\r\nu{0}=s[]\r\n");
    plat::IniFile ini(path);
    TWizardSettings s = LoadWizardSettings(ini);
    // A save that worked would now drop the entry, which is how the last check can tell an undone
    // save from a finished one.
    s.Accounts.clear();
    // The file's name taken by a folder in the meantime: no save can replace it.
    const std::string moved = dir_.Path("kept.ini");
    ASSERT_EQ(::rename(path.c_str(), moved.c_str()), 0);
    ::mkdir(path.c_str(), 0700);
    EngineDataScratch::Write(path + "/x", "");
    EXPECT_THROW(SaveWizardSettings(ini, s), plat::EIniFileWriteError);
    // The same IniFile object must still hold the account after the throw. Otherwise a later save
    // through it would write the changes that had failed.
    EXPECT_EQ(LoadWizardSettings(ini).Accounts.size(), 1u);   // nothing half-saved in memory either
}

TEST_F(WizardSettingsTest, PasswordsThatCannotBeReadAreKeptUntilRetyped)
{
    const std::string path = dir_.Path("wendrake.ini");
    const std::string key = dir_.Path("key/secret.key");
    TWizardSettings first;
    first.SmtpServer = "smtp.a.example";
    first.SmtpAccount = "me";
    first.SmtpPassword = "smtp pw";
    first.Accounts = {{"pop.a.example", "u1", "pw1", ""}, {"pop.b.example", "u2", "pw2", ""}};
    {
        plat::IniFile ini(path);
        SaveWizardSettings(ini, first);
    }
    const std::string saved = EngineDataScratch::Read(path);
    const std::size_t u1 = saved.find("u1{0}=pop.a.example[") + 20;
    std::string damaged = saved;
    damaged[u1 + 12] = damaged[u1 + 12] == 'A' ? 'B' : 'A';

    // The stored line of an entry, by the start of its line.
    auto line = [](const std::string& bytes, const std::string& start) {
        std::size_t at = bytes.find("\r\n" + start);
        return at == std::string::npos ? std::string() : bytes.substr(at, bytes.find("\r\n", at + 2) - at);
    };
    struct Case {
        const char* what;
        bool keyLost;
        std::string file;
        std::vector<std::string> unreadable;
        std::vector<std::string> keptLines;
    } const cases[] = {
        {"key file lost", true, saved, {"u1[pop.a.example]", "u2[pop.b.example]", "SMTP me[smtp.a.example]"},
         {"u1{0}=", "u2{1}=", "password="}},
        {"one value damaged", false, damaged, {"u1[pop.a.example]"}, {"u1{0}="}},
    };
    for (const Case& c : cases) {
        EngineDataScratch::Write(path, c.file);
        if (c.keyLost) {
            ASSERT_EQ(::rename(key.c_str(), (key + ".away").c_str()), 0);
        }
        {
            plat::IniFile ini(path);
            TWizardSettings s = LoadWizardSettings(ini);
            EXPECT_EQ(UnreadablePasswordAccounts(s), c.unreadable) << c.what;
            EXPECT_EQ(s.Accounts[0].Password, "") << c.what;
            // A save that changes nothing keeps every stored password.
            SaveWizardSettings(ini, s);
        }
        const std::string after = EngineDataScratch::Read(path);
        for (const std::string& start : c.keptLines) {
            EXPECT_NE(line(c.file, start), "") << start;
            EXPECT_EQ(line(after, start), line(c.file, start)) << c.what << ": " << start;
        }
        if (c.keyLost) {
            ASSERT_EQ(::rename((key + ".away").c_str(), key.c_str()), 0);
        }
        plat::IniFile back(path);
        TWizardSettings again = LoadWizardSettings(back);
        EXPECT_EQ(again.Accounts[1].Password, "pw2") << c.what;
        EXPECT_EQ(again.SmtpPassword, "smtp pw") << c.what;
        if (c.keyLost) {
            // With the key back, every kept password reads again.
            EXPECT_EQ(again.Accounts[0].Password, "pw1");
            EXPECT_TRUE(UnreadablePasswordAccounts(again).empty());
        } else {
            // Retyped, the new password replaces the damaged one.
            again.Accounts[0].Password = "new";
            SaveWizardSettings(back, again);
            EXPECT_EQ(LoadWizardSettings(plat::IniFile(path)).Accounts[0].Password, "new");
        }
    }
}

// The box may show only the tail of a long number: "10000" appears as "000". Left unedited, the
// stored number is kept; once edited, the box's own text counts, with blanks read as zeros (" 12"
// gives "012"). A text of zeros alone is saved as "0", also when the stored text was no number.
TEST(WizardSettings, KeptNumberTextNeverSavesACutNumber)
{
    struct Case {
        const char* stored;
        const char* box;
        bool edited;
        const char* saved;
    } cases[] = {
        {"005", "05", false, "05"},
        {"10000", "000", false, "10000"},
        {"10000", "000", true, "0"},
        {"10000", " 12", true, "012"},
        {"250", "250", false, "250"},
        {"abc", "000", false, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeptNumberText(c.stored, c.box, c.edited), c.saved) << c.stored << " / " << c.box;
}

TEST(WizardSettings, AccountsTheEntryCannotHoldAreRefused)
{
    const char* refusedUsers[] = {"a=b", "a{b", "a[b", "a\nb"};
    for (const char* u : refusedUsers)
        EXPECT_NE(AccountRefusal(u, "pop.example", "pw"), "") << u;
    EXPECT_NE(AccountRefusal("u", "pop[1]", "pw"), "");
    EXPECT_NE(AccountRefusal("u", "pop]", "pw"), "");
    EXPECT_NE(AccountRefusal("u", "pop", std::string("a\0b", 3)), "");
    // Either name makes the account's file names.
    EXPECT_NE(AccountRefusal("../../x", "pop", "pw"), "");
    EXPECT_NE(AccountRefusal(std::string("a\0b", 3), "pop", "pw"), "");
    EXPECT_NE(AccountRefusal("u", "pop/x", "pw"), "");
    EXPECT_NE(AccountRefusal("u", std::string("p\0p", 3), "pw"), "");
    EXPECT_EQ(AccountRefusal("u.name@x", "pop.example", "p=w[]{}"), "");
}

} // namespace

// Each rule takes one line of the file, so a carriage return inside it would end that line early
// and split the rule. Saving turns it, and a zero byte, into a blank.
TEST_F(WizardSettingsTest, ARuleWithALineBreakIsSavedAsOneRule)
{
    const std::string path = dir_.Path("wendrake.ini");
    plat::IniFile ini(path);
    TWizardSettings s = LoadWizardSettings(ini);
    s.TrustRules = {std::string("Bob\r.", 5), std::string("a\0b", 3)};
    SaveWizardSettings(ini, s);
    plat::IniFile back(path);
    const TWizardSettings again = LoadWizardSettings(back);
    EXPECT_EQ(again.TrustRules, (std::vector<std::string>{"Bob .", "a b"}));
}

// The test does not fix which rules such a file gives, only that exporting them into the same file
// leaves the next read unchanged. An export that altered how the marks at the front are read would
// break this.
TEST(FilterFile, AFileBeginningWithTwoUtf8MarksReadsTheSameAfterAnExport)
{
    EngineDataScratch dir;
    const std::string path = dir.Path("marks.rub");
    EngineDataScratch::Write(path, "\xEF\xBB\xBF\xEF\xBB\xBF[Title]\r\nx=[Title]\r\nx=\r\n");
    const TFilterRules read = ReadFilterFile(path);
    WriteFilterFile(path, read);
    EXPECT_EQ(ReadFilterFile(path), read);
}

// The export finds the section the reader found behind the marks, and adds
// its new rules there rather than in a second section of that name.
TEST(FilterFile, AnExportIntoAFileWithTwoUtf8MarksAddsToTheSectionThere)
{
    EngineDataScratch dir;
    const std::string path = dir.Path("marks.rub");
    EngineDataScratch::Write(path, "\xEF\xBB\xBF\xEF\xBB\xBF[Title]\r\nold=\r\n");
    TFilterRules rules = ReadFilterFile(path);
    ASSERT_EQ(rules.Title, std::vector<std::string>{"old"});
    rules.Title.push_back("new");
    WriteFilterFile(path, rules);
    EXPECT_EQ(ReadFilterFile(path).Title, (std::vector<std::string>{"old", "new"}));
    EXPECT_EQ(EngineDataScratch::Read(path), "\xEF\xBB\xBF[Title]\r\nold=\r\nnew=\r\n[length]\r\n[Deliver]\r\n[Mail]\r\n");
}

TEST(FilterFile, EveryRuleTheExportWritesReadsBackAsItself)
{
    // Rules the profile reader would take for a section, a comment, the
    // escape marker or another split, beside plain ones; symbols sort first,
    // so a rule read as a section would swallow every rule after it.
    const std::vector<std::string> odd = {"[AD]", Gbk("[广告]"), ";x", "=x", "==", "a=b", "a=", "\\x", "\\:x",
                                          "two words", std::string("a\rb\nc\0d", 7), "money", "zzz"};
    EngineDataScratch dir;
    TFilterRules rules;
    rules.Title = odd;
    rules.Deliver = odd;
    rules.Mail = odd;
    rules.Length = {"==1024", ">=20", "[5", ";7"};
    const std::string path = dir.Path("odd.rub");
    WriteFilterFile(path, rules);
    EXPECT_EQ(ReadFilterFile(path), rules) << EngineDataScratch::Read(path);
    // Exported again into the same file: nothing doubles.
    WriteFilterFile(path, rules);
    EXPECT_EQ(ReadFilterFile(path), rules);
    // Rules that need nothing are written as plain lines, as before.
    const std::string bytes = EngineDataScratch::Read(path);
    for (const char* plain : {"\r\nmoney=\r\n", "\r\n=x=\r\n", "\r\na=b=\r\n", "\r\n==1024=\r\n", "\r\n\\x=\r\n"})
        EXPECT_NE(bytes.find(plain), std::string::npos) << plain;
    // Blanks around a rule are no part of it.
    TFilterRules padded;
    padded.Title = {"  [AD] ", " ;x"};
    WriteFilterFile(dir.Path("padded.rub"), padded);
    EXPECT_EQ(ReadFilterFile(dir.Path("padded.rub")).Title, (std::vector<std::string>{"[AD]", ";x"}));
}
