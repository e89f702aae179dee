#pragma once
// File helpers. Files that Windows would find in any letter case are found in
// any letter case when read; writers use the spelling they are given.
#include <cstddef>
#include <string>
#include <vector>

namespace plat {

bool FileExists(const std::string& path);       // a plain file
bool DirExists(const std::string& path);
bool ForceDirectories(const std::string& path);
// The existing file whose name matches the last component of path without
// regard to ASCII letter case (the folder is taken as given); path itself
// when it exists or nothing matches.
std::string ResolveCaseInsensitive(const std::string& path);
bool CopyFileOver(const std::string& from, const std::string& to);   // overwrites
bool MoveFileTo(const std::string& from, const std::string& to);     // overwrites
bool DeleteFileAt(const std::string& path);
// Names (not paths) of the plain files directly in the folder; symbolic links
// and folders are skipped.
std::vector<std::string> ListPlainFiles(const std::string& folder);
bool ReadWholeFile(const std::string& path, std::string& bytes);
bool WriteWholeFile(const std::string& path, const std::string& bytes);
// Writes to a temporary file beside path and renames it over path; mode 0600.
bool WriteFileAtomic(const std::string& path, const std::string& bytes);

// Per-user temporary folder ($XDG_RUNTIME_DIR or $TMPDIR or /tmp, plus
// quillrane-<uid>), mode 0700, created on first use, with a trailing "/".
// When that name is taken by something that is not our own private folder,
// a fresh private folder beside it is used instead.
std::string TempFolder();
// Creates a new, empty file there exclusively (O_EXCL) with mode 0600 and
// returns its path; the name is the first three characters of the prefix, a
// hexadecimal number and ".tmp". Throws std::runtime_error on failure.
std::string NewTempFile(const std::string& prefix = "Wdk");
// The same, but the new file is handed over open for writing (the caller
// closes the descriptor), so that its bytes go in without a second open.
int OpenNewTempFile(std::string& path, const std::string& prefix = "Wdk");
// Writes all n bytes to the descriptor; false on a failed write.
bool WriteAllTo(int fd, const char* bytes, std::size_t n);

// The user's home folder ($HOME, else the password database), without a
// trailing "/"; empty when neither tells.
std::string HomeFolder();
// The folder of the running executable, with a trailing "/".
std::string ExecutableFolder();
// The program folder, with a trailing "/": $QUILLRANE_HOME when set, else the
// executable's folder when writable, else $XDG_DATA_HOME/quillrane/.
std::string AppDir();

} // namespace plat
