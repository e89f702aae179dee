#pragma once
// What the mail list and the message window both need of a listed message:
// where its files lie under tmp, its plain-text copy, and the word of its
// priority digit. Below both, so neither reaches up into the other for them.
#include <string>

namespace ui {

// The files of a message in tmp (or, once moved, tmp/deleted).
struct TMessageFiles {
    std::string body;     // empty when there is none
    std::string text;     // body + ".txt", the plain-text copy
    std::string header;   // the header-line file beside it
    bool Exists() const { return !body.empty(); }
};
// A row whose key is empty after trimming has no files: no stem may stand
// for another message's.
TMessageFiles FindMessageFiles(const std::string& appDir, const std::string& messageKey);

// The plain-text copy of a message's body, made anew and read back. A copy
// left from before never stands in for one that could not be made now.
struct TPlainTextCopy {
    enum class Fault { None, NotMade, NotRead };
    Fault fault = Fault::None;
    int error = 0;       // the cause (an errno value) when there is a fault
    std::string bytes;   // the copy's bytes when there is none
    bool Ok() const { return fault == Fault::None; }
};
TPlainTextCopy MakePlainTextCopy(const TMessageFiles& files);

// The word of a priority digit: "5" 最高 ... "1" 最低; other texts 普通 (GBK).
std::string PriorityWord(const std::string& priorityText);

} // namespace ui
