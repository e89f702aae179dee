#include "ui/MessageFiles.h"

#include <cerrno>
#include <charconv>

#include "engine/WinReg.h"
#include "engine/http.h"
#include "platform/ByteText.h"
#include "platform/CodePage.h"
#include "platform/Files.h"

namespace ui {

TMessageFiles FindMessageFiles(const std::string& appDir, const std::string& messageKey)
{
    TMessageFiles files;
    if (plat::Trim(messageKey).empty())
        return files;
    const std::string stem = MakeFileStem(messageKey);
    if (stem.empty())
        return files;
    for (const char* folder : {"tmp/", "tmp/deleted/"}) {
        const std::string body = appDir + folder + stem;
        if (plat::FileExists(body)) {
            files.body = body;
            files.text = body + ".txt";
            files.header = body + ".msg";
            break;
        }
    }
    return files;
}

TPlainTextCopy MakePlainTextCopy(const TMessageFiles& files)
{
    TPlainTextCopy copy;
    plat::DeleteFileAt(files.text);
    errno = 0;
    // errno 0 with no copy: there was nothing to convert, and the read below
    // tells what is missing.
    if (!HtmlFileToText(files.body, false) && errno != 0) {
        copy.fault = TPlainTextCopy::Fault::NotMade;
        copy.error = errno;
        return copy;
    }
    errno = 0;
    if (!plat::ReadWholeFile(files.text, copy.bytes)) {
        copy.fault = TPlainTextCopy::Fault::NotRead;
        copy.error = errno != 0 ? errno : ENOENT;
        copy.bytes.clear();
    }
    return copy;
}

std::string PriorityWord(const std::string& priorityText)
{
    const std::string t = plat::Trim(priorityText);
    int n = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    const bool number = !t.empty() && ec == std::errc() && end == t.data() + t.size();
    const char* word = "普通";
    if (number) {
        switch (n) {
        case 5: word = "最高"; break;
        case 4: word = "较高"; break;
        case 2: word = "较低"; break;
        case 1: word = "最低"; break;
        default: break;
        }
    }
    return plat::Gbk(word);
}

} // namespace ui
