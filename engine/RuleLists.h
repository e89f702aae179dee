#pragma once
// The six rule lists: their export from the settings file to tmp, a checking
// worker's loading of them, and the one matching operation applied to five
// of them.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plat {
class IniFile;
}

// The six rule lists a checking worker loaded at its start.
struct TRuleLists {
    std::vector<std::string> TitleRules{};
    std::vector<std::string> AddrRules{};
    std::vector<std::string> MidRules{};
    std::vector<std::string> DeliverRules{};
    std::vector<std::string> LengthRules{};
    std::vector<std::string> TrustRules{};
};

// An export file that cannot be written; the text names the file and the
// cause (err, an errno value).
class ERuleExportError : public std::runtime_error {
public:
    ERuleExportError(const std::string& path, int err);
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

// Writes the rule into a rule section of the settings file as one line:
// the writers whose rules come from messages or files (trusting the senders
// of listed messages, the filter merge) go through it.
void WriteRuleLine(plat::IniFile& ini, const std::string& section, const std::string& rule);
