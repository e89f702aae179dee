/*
 * Moves a message's two files from tmp to tmp/deleted, passing over any that is absent.
 */
#include "engine/MessageFiles.h"

#include "platform/Files.h"

void MoveToDeleted(const std::string& appDir, const std::string& name)
{
    std::string from = appDir + "tmp/" + name;
    if (!plat::FileExists(from))
        return;
    // The original is deleted only after the copy succeeded, so a failed copy loses nothing.
    if (plat::CopyFileOver(from, appDir + "tmp/deleted/" + name))
        plat::DeleteFileAt(from);
}

void MoveMessageFiles(const std::string& appDir, const std::string& stem)
{
    if (stem.empty())
        return;
    MoveToDeleted(appDir, stem + ".msg");
    MoveToDeleted(appDir, stem);
}
