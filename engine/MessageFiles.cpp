#include "engine/MessageFiles.h"

#include <sys/stat.h>

#include "platform/Files.h"

void MoveToDeleted(const std::string& appDir, const std::string& name)
{
    std::string from = appDir + "tmp/" + name;
    // Only a file of the program's own is moved: a link in its place is
    // neither followed nor carried into the backup folder.
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    // A rename replaces whatever has the name in tmp/deleted, a link
    // included, and never writes through it.
    plat::MoveFileTo(from, appDir + "tmp/deleted/" + name);
}

void MoveMessageFiles(const std::string& appDir, const std::string& stem)
{
    if (stem.empty())
        return;
    MoveToDeleted(appDir, stem + ".msg");
    MoveToDeleted(appDir, stem);
}
