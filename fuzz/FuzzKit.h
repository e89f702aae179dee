#pragma once
// What every fuzz target shares: a check that stops the run loudly, and a
// scratch folder of the process's own for the files a target reads back.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

inline void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// Made in the temporary folder at the first use and removed, with what the
// target left in it, when the run ends normally (libFuzzer ends with exit).
// A run that aborts leaves it, beside the input that made it abort.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qr-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            std::abort();
        path_ = tmpl + "/";
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Made once per process, with a trailing "/".
inline const std::string& Folder()
{
    static const ScratchFolder folder;
    return folder.Path();
}

} // namespace
