#pragma once
// What the mail list and the message window both need of a listed message:
// where its files lie under tmp, and the word of its priority digit. Below
// both, so neither reaches up into the other for them.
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

// The word of a priority digit: "5" 最高 ... "1" 最低; other texts 普通 (GBK).
std::string PriorityWord(const std::string& priorityText);

} // namespace ui
