/*
 * Moves the checking options between a TMailPlan and one section of the settings file. The
 * overloads taking an IniFile do the work key by key on a file the caller has opened; the other
 * two open the settings file and pass it on. Loading and saving must use the same key names, or a
 * saved option comes back as its default.
 */
#include "engine/MailPlan.h"

#include <mutex>

#include "engine/SettingsFile.h"
#include "platform/IniFile.h"

void LoadMailPlan(TMailPlan& plan, const plat::IniFile& ini)
{
    const char* s = settings::kMailCheck;
    // The fallbacks come from a fresh plan, not from what the caller's plan held: a missing
    // checkTime loads as 5 even if plan had 20.
    TMailPlan d;   // the defaults
    plan.autocheck = ini.ReadBool(s, "autocheck", d.autocheck);
    plan.checkTime = ini.ReadInteger(s, "checkTime", d.checkTime);
    plan.ClearMoreRub = ini.ReadBool(s, "ClearMoreRub", d.ClearMoreRub);
    plan.ClearMoreRubNum = ini.ReadInteger(s, "ClearMoreRubNum", d.ClearMoreRubNum);
    plan.SkipBytes = ini.ReadInteger(s, "SkipBytes", d.SkipBytes);
    plan.checkSkipBytes = ini.ReadBool(s, "checkSkipBytes", d.checkSkipBytes);
    plan.DeleteRubbish = ini.ReadBool(s, "DeleteRubbish", d.DeleteRubbish);
    plan.GetMailAddress = ini.ReadBool(s, "GetMailAddress", d.GetMailAddress);
    plan.checkDeliver = ini.ReadBool(s, "checkDeliver", d.checkDeliver);
    plan.checkNoMsg = ini.ReadBool(s, "checkNoMsg", d.checkNoMsg);
    plan.MailProg = ini.ReadString(s, "MailProg", d.MailProg);
    plan.CheckSummary = ini.ReadBool(s, "CheckSummary", d.CheckSummary);
}

void LoadMailPlan(TMailPlan& plan)
{
    plat::IniFile ini(settings::SettingsFilePath());
    LoadMailPlan(plan, ini);
}

// Takes no lock itself; a caller bringing its own IniFile has to hold it.
void SaveMailPlan(const TMailPlan& plan, plat::IniFile& ini)
{
    const char* s = settings::kMailCheck;
    ini.WriteBool(s, "autocheck", plan.autocheck);
    ini.WriteInteger(s, "checkTime", plan.checkTime);
    ini.WriteBool(s, "ClearMoreRub", plan.ClearMoreRub);
    ini.WriteInteger(s, "ClearMoreRubNum", plan.ClearMoreRubNum);
    ini.WriteInteger(s, "SkipBytes", plan.SkipBytes);
    ini.WriteBool(s, "checkSkipBytes", plan.checkSkipBytes);
    ini.WriteBool(s, "DeleteRubbish", plan.DeleteRubbish);
    ini.WriteBool(s, "GetMailAddress", plan.GetMailAddress);
    ini.WriteBool(s, "checkDeliver", plan.checkDeliver);
    ini.WriteBool(s, "checkNoMsg", plan.checkNoMsg);
    ini.WriteString(s, "MailProg", plan.MailProg);
    ini.WriteBool(s, "CheckSummary", plan.CheckSummary);
}

void SaveMailPlan(const TMailPlan& plan)
{
    // Taken before the file is opened and held until the last key is written. It is recursive, so
    // a thread that already holds it can still save.
    std::lock_guard<std::recursive_mutex> lock(settings::SettingsFileLock());
    plat::IniFile ini(settings::SettingsFilePath());
    SaveMailPlan(plan, ini);
}
