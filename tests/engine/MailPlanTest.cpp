// The settings record.
#include <gtest/gtest.h>

#include "engine/MailPlan.h"
#include "platform/ByteText.h"
#include "platform/IniFile.h"
#include "tests/engine/EngineDataScratch.h"

namespace {

// Checks how the mail-check settings pass between a TMailPlan and the [MailCheck] section of an
// ini file. Load writes a text into a scratch folder, opens it and loads it into a plan already
// filled with other values, so a field that the loader skipped would keep its stale value and fail
// a test. The tests cover a missing section, numbers in odd spellings, a save followed by a load,
// and a save that cannot write.
class MailPlanFile : public ::testing::Test {
protected:
    EngineDataScratch dir;
    std::string ini = dir.Path("wendrake.ini");

    TMailPlan Load(const std::string& text)
    {
        EngineDataScratch::Write(ini, text);
        plat::IniFile file(ini);
        TMailPlan plan;
        plan.autocheck = true;   // every field is overwritten
        plan.MailProg = "stale";
        plan.CheckSummary = false;
        LoadMailPlan(plan, file);
        return plan;
    }
};

TEST_F(MailPlanFile, MissingSectionGivesTheDefaults)
{
    TMailPlan plan = Load("[common]\r\nchkContent=1\r\n");
    EXPECT_FALSE(plan.autocheck);
    EXPECT_EQ(plan.checkTime, 5);
    EXPECT_TRUE(plan.ClearMoreRub);
    EXPECT_EQ(plan.ClearMoreRubNum, 10000);
    EXPECT_EQ(plan.SkipBytes, 100);
    EXPECT_FALSE(plan.DeleteRubbish);
    EXPECT_FALSE(plan.GetMailAddress);
    EXPECT_FALSE(plan.checkDeliver);
    EXPECT_FALSE(plan.checkSkipBytes);
    EXPECT_FALSE(plan.checkNoMsg);
    EXPECT_EQ(plan.MailProg, "");
    EXPECT_TRUE(plan.CheckSummary);
    // Ties the loader's fallbacks to the defaults of the struct itself, so a default changed on
    // one side only fails here.
    EXPECT_EQ(plan, TMailPlan{});
}

TEST_F(MailPlanFile, ValuesAreReadAsNumbers)
{
    TMailPlan plan = Load("[MailCheck]\r\n"
                          "autocheck=2\r\n"           // any number but 0 is true
                          "ClearMoreRub=yes\r\n"      // no number: the default
                          "checkdeliver=1\r\n"        // names in any letter case
                          "CheckSummary=0\r\n"
                          "checkTime=007\r\n"
                          "ClearMoreRubNum=abc\r\n"
                          "SkipBytes=0x10\r\n"
                          "MailProg=/usr/bin/thunderbird\r\n");
    EXPECT_TRUE(plan.autocheck);
    EXPECT_TRUE(plan.ClearMoreRub);
    EXPECT_TRUE(plan.checkDeliver);
    EXPECT_FALSE(plan.CheckSummary);
    EXPECT_EQ(plan.checkTime, 7);
    EXPECT_EQ(plan.ClearMoreRubNum, 10000);
    // A 0x prefix is read as hexadecimal, 1 * 16 + 0 = 16, whereas "abc" above holds no number and
    // gives the default.
    EXPECT_EQ(plan.SkipBytes, 16);
    EXPECT_EQ(plan.MailProg, "/usr/bin/thunderbird");
}

TEST_F(MailPlanFile, SaveWritesTheTwelveKeysInOrderAndLoadsBack)
{
    TMailPlan plan;
    plan.autocheck = true;
    plan.checkTime = 15;
    plan.ClearMoreRub = false;
    plan.ClearMoreRubNum = 250;
    plan.SkipBytes = 40;
    plan.DeleteRubbish = true;
    plan.checkSkipBytes = true;
    plan.checkNoMsg = true;
    plan.MailProg = "mailer";
    plan.CheckSummary = false;
    {
        plat::IniFile file(ini);
        SaveMailPlan(plan, file);
    }
    std::string text = EngineDataScratch::Read(ini);
    const char* keys[] = {"autocheck=1",     "checkTime=15",      "ClearMoreRub=0",  "ClearMoreRubNum=250",
                          "SkipBytes=40",    "checkSkipBytes=1",  "DeleteRubbish=1", "GetMailAddress=0",
                          "checkDeliver=0",  "checkNoMsg=1",      "MailProg=mailer", "CheckSummary=0"};
    // The position is found in a lower-cased copy but used in the original text, which works only
    // because folding the case keeps the length.
    std::size_t at = plat::LowerCase(text).find("[mailcheck]");
    ASSERT_NE(at, std::string::npos) << text;
    for (const char* key : keys) {
        std::size_t next = text.find(key, at);
        ASSERT_NE(next, std::string::npos) << key << " in\n" << text;
        // Each search starts at the key before it, so a key written too early is not found and the
        // order is proved.
        at = next;
    }
    plat::IniFile file(ini);
    TMailPlan back;
    LoadMailPlan(back, file);
    EXPECT_EQ(back, plan);
}

TEST_F(MailPlanFile, SaveStopsWithTheWriteError)
{
    // The parent folders do not exist, so the write fails for root too; opening such a path must
    // not throw, as it stands outside the EXPECT_THROW.
    plat::IniFile file(dir.Path("no/such/folder/wendrake.ini"));
    EXPECT_THROW(SaveMailPlan(TMailPlan{}, file), plat::EIniFileWriteError);
}

} // namespace
