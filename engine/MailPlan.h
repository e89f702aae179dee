#pragma once
// The checking options of the settings file (section Mailcheck) as one
// record, the export of the six rule lists to tmp, a worker's loading of
// them, and the one matching operation applied to five of them.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plat {
class IniFile;
}
struct TRuleLists;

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

// An export file that cannot be written.
class ERuleExportError : public std::runtime_error {
public:
    explicit ERuleExportError(const std::string& path);
};

// Writes the six rule sections, each rule trimmed and followed by CR LF, to
// tmp/mraddr.lst, mrlen.lst, mrmid.lst, mrtitle.lst, mrdelive.lst and
// mrTrust.lst in the program folder. The first file that cannot be written
// stops it with ERuleExportError.
void ExportRuleLists();
void ExportRuleLists(const plat::IniFile& ini, const std::string& appDir);

// Empties the lists and loads each from its export file (lines as they
// stand); a missing file leaves its list empty.
void LoadRuleLists(TRuleLists& lists);
void LoadRuleLists(TRuleLists& lists, const std::string& appDir);

// The first rule, in list order, that occurs in the trimmed text with the
// letters a to z folded; the rule as it stands in the list. An empty rule
// never occurs; no hit gives the empty text.
std::string FindRule(const std::vector<std::string>& rules, std::string_view text);
