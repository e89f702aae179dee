#pragma once
// What every fuzz target shares: a check that stops the run loudly, and a
// scratch folder of the process's own for the files a target reads back.
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

inline void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// Made once per process, with a trailing "/".
inline const std::string& Folder()
{
    static const std::string path = [] {
        char tmpl[] = "/tmp/qr-fuzz-XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        if (!made)
            std::abort();
        return std::string(made) + "/";
    }();
    return path;
}

} // namespace
