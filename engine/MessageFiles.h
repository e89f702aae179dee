#pragma once
// A message's files in tmp, named by its stem: the raw header lines
// (stem + ".msg") and the body lines (the stem alone). Both workers move
// those of a message deleted on the server to tmp/deleted.
#include <string>

// The file, moved over one of the same name in tmp/deleted. A missing file,
// or anything but a plain file, is not moved; a failed move is not reported.
void MoveToDeleted(const std::string& appDir, const std::string& name);
// The message's two files, the ".msg" file first; nothing for an empty stem.
void MoveMessageFiles(const std::string& appDir, const std::string& stem);
