#pragma once
// The checking options of the settings file (section Mailcheck) as one
// record.
#include <string>

namespace plat {
class IniFile;
}

class TMailPlan {
public:
    bool autocheck = false;
    int checkTime = 5;
    bool ClearMoreRub = true;
    int ClearMoreRubNum = 10000;
    int SkipBytes = 100;
    bool DeleteRubbish = false;
    bool GetMailAddress = false;
    bool checkDeliver = false;
    bool checkSkipBytes = false;
    bool checkNoMsg = false;
    std::string MailProg;
    bool CheckSummary = true;

    bool operator==(const TMailPlan&) const = default;
};

// Fills every field from section Mailcheck; a missing file, section or key,
// or a value that is no number, gives the field's default.
void LoadMailPlan(TMailPlan& plan);                                   // wendrake.ini in AppDir
void LoadMailPlan(TMailPlan& plan, const plat::IniFile& ini);
// Writes the twelve keys in place, under the settings-file lock. A key that
// cannot be written raises plat::EIniFileWriteError; the keys after it are
// not written.
void SaveMailPlan(const TMailPlan& plan);
void SaveMailPlan(const TMailPlan& plan, plat::IniFile& ini);
