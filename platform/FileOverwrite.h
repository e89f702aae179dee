#pragma once
// Rewriting a small file that is most likely there already.
#include <string>

namespace plat {

// Makes bytes the whole content of the file, creating it (mode 0666 less the
// umask) when it is missing: the old content is written over and what is
// left of it cut off afterwards, rather than the file emptied first.
// On ext4 a file emptied and written again is flushed to disk when it is
// closed, which made rewriting a folder of message files cost a disk write
// each. A file that holds exactly bytes already is not written at all.
// The file is opened as OpenOwnFile does: a link in its place is replaced,
// never written through. This is the way of the per-message files of a
// check: neither synced nor renamed, as there are thousands of them and
// each is written again by the next check. False, with the cause in errno,
// when the file cannot be opened or written; a file that could not be
// written whole is removed.
bool OverwriteWholeFile(const std::string& path, const std::string& bytes);

} // namespace plat
