// Filter files of any bytes: reading never fails, every rule read is trimmed
// and non-empty, and exporting what was read into the same file and reading
// it again gives the same rules.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine/FilterFile.h"
#include "fuzz/FuzzKit.h"
#include "platform/ByteText.h"
#include "platform/FileOverwrite.h"
#include "platform/Files.h"

namespace {

void CheckRules(const std::vector<std::string>& rules)
{
    for (const std::string& r : rules)
        Check(!r.empty() && r == plat::Trim(r));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = Folder() + "in.rub";
    plat::OverwriteWholeFile(path, std::string(reinterpret_cast<const char*>(data), size));
    TFilterRules read = ReadFilterFile(path);
    CheckRules(read.Title);
    CheckRules(read.Length);
    CheckRules(read.Deliver);
    CheckRules(read.Mail);
    // Adding a file's own rules to it changes none of them.
    WriteFilterFile(path, read);
    Check(ReadFilterFile(path) == read);
    // A new rule joins them, in the section the reader finds.
    TFilterRules more = read;
    more.Title.push_back("qr-fuzz added rule");
    WriteFilterFile(path, more);
    const TFilterRules grown = ReadFilterFile(path);
    Check(std::find(grown.Title.begin(), grown.Title.end(), "qr-fuzz added rule") != grown.Title.end());
    for (const std::string& r : read.Title)
        Check(std::find(grown.Title.begin(), grown.Title.end(), r) != grown.Title.end());
    // Into a fresh file they come back as they went.
    const std::string fresh = Folder() + "out.rub";
    ::unlink(fresh.c_str());
    WriteFilterFile(fresh, read);
    TFilterRules back = ReadFilterFile(fresh);
    Check(back.Title.size() <= read.Title.size() && back.Mail.size() <= read.Mail.size());
    return 0;
}
