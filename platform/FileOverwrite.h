#pragma once
// Rewriting a small file that is most likely there already.
#include <string>

namespace plat {

// Makes bytes the whole content of the file, creating it (mode 0666 less the
// umask) when it is missing: the old content is written over and what is
// left of it cut off afterwards, where WriteWholeFile empties the file first.
// On ext4 a file emptied and written again is flushed to disk when it is
// closed, which made rewriting a folder of message files cost a disk write
// each. A file that holds exactly bytes already is not written at all.
// The file is opened as OpenOwnFile does: a link in its place is replaced,
// never written through. False, with the cause in errno, when the file
// cannot be opened or written; it then holds what was written before the
// failure, as with WriteWholeFile.
bool OverwriteWholeFile(const std::string& path, const std::string& bytes);

} // namespace plat
