// The export of the rule lists, their loading by a worker, and rule matching.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/RuleLists.h"
#include "platform/IniFile.h"
#include "tests/engine/EngineDataScratch.h"

namespace {

class RuleExport : public ::testing::Test {
protected:
    EngineDataScratch dir;

    void SetUp() override { std::filesystem::create_directory(dir.Path("tmp")); }

    void Export(const std::string& iniText)
    {
        EngineDataScratch::Write(dir.Path("wendrake.ini"), iniText);
        plat::IniFile ini(dir.Path("wendrake.ini"));
        ExportRuleLists(ini, dir.Dir());
    }
    std::string File(const std::string& name) { return EngineDataScratch::Read(dir.Path("tmp/" + name)); }
};

TEST_F(RuleExport, SixFilesByteForByte)
{
    Export("[RMail_title]\r\nabc=\r\nDef=\r\n"
           "[rmail_addr]\r\n  spam.example  =\r\n=\r\nlast=\r\n"   // trimmed; the empty rule stays
           "[RMail_Length]\r\n>=5000=\r\n==0=\r\n"
           "[RMail_MsgID]\r\n"
           "[RMail_trust]\r\nfriend@example.com=\r\nFRIEND@example.com=\r\n");
    EXPECT_EQ(File("mrtitle.lst"), "abc\r\nDef\r\n");
    EXPECT_EQ(File("mraddr.lst"), "spam.example\r\n\r\nlast\r\n");
    EXPECT_EQ(File("mrlen.lst"), ">=5000\r\n==0\r\n");
    EXPECT_EQ(File("mrmid.lst"), "");       // a section without keys
    EXPECT_EQ(File("mrdelive.lst"), "");    // a missing section
    EXPECT_EQ(File("mrTrust.lst"), "friend@example.com\r\n");   // one rule in any letter case
}

TEST_F(RuleExport, ExportedListsLoadIntoAWorkersLists)
{
    Export("[RMail_title]\r\nabc=\r\nDef=\r\n[RMail_addr]\r\n=\r\n[RMail_Length]\r\n<=500=\r\n");
    TRuleLists lists;
    lists.MidRules = {"stale"};
    LoadRuleLists(lists, dir.Dir());
    EXPECT_EQ(lists.TitleRules, (std::vector<std::string>{"abc", "Def"}));
    EXPECT_EQ(lists.AddrRules, (std::vector<std::string>{""}));
    EXPECT_EQ(lists.LengthRules, (std::vector<std::string>{"<=500"}));
    EXPECT_TRUE(lists.MidRules.empty());
    EXPECT_TRUE(lists.DeliverRules.empty());
    EXPECT_TRUE(lists.TrustRules.empty());
}

TEST_F(RuleExport, LoadingTakesLinesAsTheyStand)
{
    EngineDataScratch::Write(dir.Path("tmp/mrtitle.lst"), " a \r\nb\rc\nd");
    EngineDataScratch::Write(dir.Path("tmp/MRTRUST.LST"), "t\r\n");   // found in any letter case
    TRuleLists lists;
    LoadRuleLists(lists, dir.Dir());
    EXPECT_EQ(lists.TitleRules, (std::vector<std::string>{" a ", "b", "c", "d"}));
    EXPECT_EQ(lists.TrustRules, (std::vector<std::string>{"t"}));
    EXPECT_TRUE(lists.AddrRules.empty());
}

TEST_F(RuleExport, AFileThatCannotBeWrittenStopsTheExport)
{
    std::filesystem::remove(dir.Path("tmp"));
    EngineDataScratch::Write(dir.Path("wendrake.ini"), "[RMail_title]\r\nabc=\r\n");
    plat::IniFile ini(dir.Path("wendrake.ini"));
    EXPECT_THROW(ExportRuleLists(ini, dir.Dir()), ERuleExportError);

    // The second file fails: the first is written, the later ones are not.
    std::filesystem::create_directory(dir.Path("tmp"));
    std::filesystem::create_directory(dir.Path("tmp/mrlen.lst"));
    EXPECT_THROW(ExportRuleLists(ini, dir.Dir()), ERuleExportError);
    EXPECT_TRUE(EngineDataScratch::Exists(dir.Path("tmp/mraddr.lst")));
    EXPECT_FALSE(EngineDataScratch::Exists(dir.Path("tmp/mrmid.lst")));
}

// A rule is one line of its list file, always: CR, LF and NUL in a rule
// (a sender decoded from an encoded word may hold them) become blanks on the
// way into a rule section and into the export, and a NUL in a list file is
// a byte of its rule.
TEST_F(RuleExport, ARuleStaysOneLine)
{
    const std::string cr = "Bob\r.", lf = std::string("a\nb"), nul = std::string("x\0y", 3);
    {
        plat::IniFile ini(dir.Path("wendrake.ini"));
        ini.WriteRule("RMail_trust", cr);   // stored as it came, as a writer may have
        ini.WriteRule("RMail_trust", lf);
        WriteRuleLine(ini, "RMail_title", nul);
        WriteRuleLine(ini, "RMail_title", "one\r\ntwo");
        EXPECT_EQ(ini.ReadRules("RMail_title"), (std::vector<std::string>{"x y", "one  two"}));
        ExportRuleLists(ini, dir.Dir());
    }
    EXPECT_EQ(File("mrTrust.lst"), "Bob .\r\na b\r\n");
    EXPECT_EQ(File("mrtitle.lst"), "x y\r\none  two\r\n");
    TRuleLists lists;
    LoadRuleLists(lists, dir.Dir());
    EXPECT_EQ(lists.TrustRules, (std::vector<std::string>{"Bob .", "a b"}));
    EXPECT_EQ(FindRule(lists.TrustRules, "someone@dot.example"), "");

    EngineDataScratch::Write(dir.Path("tmp/mraddr.lst"), std::string("a\0b\r\nlater\r\n", 12));
    LoadRuleLists(lists, dir.Dir());
    EXPECT_EQ(lists.AddrRules, (std::vector<std::string>{std::string("a\0b", 3), "later"}));
}

TEST(FindRuleTest, Cases)
{
    struct Case {
        std::vector<std::string> rules;
        std::string text;
        std::string found;
    } cases[] = {
        {{"xyz", "ABC"}, "abc then xyz", "xyz"},    // list order, not text order
        {{"Spam"}, "SPAMMER", "Spam"},              // the rule as it stands
        {{""}, "anything", ""},                     // an empty rule never occurs
        {{"", "any"}, "anything", "any"},
        {{}, "anything", ""},
        {{" x"}, "  x  ", ""},                      // the text is trimmed, the rule is not
        {{"x y"}, "\t x Y\r\n", "x y"},
        {{"\xc9"}, "\xe9", ""},                     // only a to z fold
        {{"\xe9t\xe9"}, "\xc9T\xc9", ""},
        {{"\xe9T\xe9"}, "x\xe9t\xe9x", "\xe9T\xe9"},
        {{"\xba\xc3"}, "\xc4\xe3\xba\xc3", "\xba\xc3"},   // bytewise, across double-byte characters
        {{"\xe3\xba"}, "\xc4\xe3\xba\xc3", "\xe3\xba"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindRule(c.rules, c.text), c.found) << ::testing::PrintToString(c.text);
}

} // namespace
