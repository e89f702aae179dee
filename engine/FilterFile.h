#pragma once
// Filter files (*.rub): four of the rule lists in the settings file's syntax,
// one rule per line as the rule text followed by "=", in the sections
// "Title", "length", "Deliver" and "Mail" (names in any letter case, in any
// order, each optional). Content patterns and trusted senders are not part
// of them.
#include <string>
#include <vector>

struct TFilterRules {
    std::vector<std::string> Title;
    std::vector<std::string> Length;
    std::vector<std::string> Deliver;
    std::vector<std::string> Mail;

    bool operator==(const TFilterRules&) const = default;
};

// The rules of each section in file order, trimmed, each once (letter case
// folded). A file that cannot be read, and a missing section, give no rules.
TFilterRules ReadFilterFile(const std::string& path);
// Adds the rules to the file (created when missing; its entries stay): the
// sections in the order Title, length, Deliver, Mail; a rule a section
// already holds in any letter case keeps its place. Each rule is written so
// that ReadFilterFile gives it back (escaped as the settings file's rule
// sections escape, only where a plain line would not). The file is saved once;
// a failed save raises plat::EIniFileWriteError and leaves it as it was. The
// path is the user's: a link there is followed, the file keeps its mode.
void WriteFilterFile(const std::string& path, const TFilterRules& rules);
// The name with ".rub" appended when its last component has no extension.
std::string WithRubExtension(const std::string& path);
