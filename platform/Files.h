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
// Overwrites; across file systems the file is copied into a file of the
// program's own and then removed.
bool MoveFileTo(const std::string& from, const std::string& to);
bool DeleteFileAt(const std::string& path);
// Names (not paths) of the plain files directly in the folder; symbolic links
// and folders are skipped.
std::vector<std::string> ListPlainFiles(const std::string& folder);
// Reads a regular file (OpenRegularFile); false with errno set otherwise.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// ---- Writing ----
// A file is written in one of two ways. A file that is replaced (a list, a
// save, the settings, any file the user picked) goes through ReplacingFile:
// a temporary file beside it, created with its final mode, written, synced
// and renamed over it, and the folder synced. The per-message files of a
// check, many and small, and the work files each check makes again (the
// rule lists, a message's text copy) are written in place and removed when
// they cannot be written whole (OverwriteWholeFile); the record files are
// appended to (OpenOwnFile).

// Whose file a ReplacingFile replaces.
enum class ReplaceTarget {
    // A file of the program's own: mode 0600, and a link at the path is
    // replaced by the new file, never followed.
    Own,
    // A file at a path the user picked: a link at the path is followed to its
    // final target, which is replaced (the link stays); the new file takes
    // the mode of the file it replaces (created with it, and given back what
    // the umask took of it), or 0666 less the umask.
    UserChosen,
};

// Writes bytes as the whole of path through a ReplacingFile. False with
// errno set to the cause; path is then as it was.
bool WriteFileAtomic(const std::string& path, const std::string& bytes,
                     ReplaceTarget target = ReplaceTarget::Own, const std::string& tempPath = {});

// ---- Files in the program's own folder ----
// The program folder may hold what someone else put there (links, FIFOs),
// so its files are opened by these and by nothing else.

// Opens path to write a file of the program's own, access O_RDWR or
// O_WRONLY. A link is never followed and a FIFO never waited on: a link,
// FIFO, socket or device in the way is removed (its target untouched) and a
// new file created exclusively in its place. A file that has another name
// too (a hard link) is first copied into a file of its own that replaces it
// (ReplacingFile), so that neither the other name nor what the file holds
// changes. With truncate the file is emptied. A folder in the way fails.
// Returns the descriptor, or -1 with errno set.
int OpenOwnFile(const std::string& path, int access, bool truncate);
// Opens the lock file at path read-write as OpenOwnFile does, except that a
// regular file is opened as it is, whatever names it has: taking a lock
// writes nothing, and a lock file that were replaced would let a second
// holder in beside the first.
int OpenLockFile(const std::string& path);
// Opens an existing file for reading: non-blocking, and kept only when it is
// a regular file; anything else fails as a missing file would (ENOENT).
// Returns the descriptor, or -1 with errno set.
int OpenRegularFile(const std::string& path);
// Makes path a real folder: a symbolic link in its place is removed, never
// followed, and the folder created in its stead; a missing folder is created
// when createMissing is set. Any other file in the way stays. False when
// there is no real folder at path afterwards.
bool EnsureRealFolder(const std::string& path, bool createMissing = true);
// Deletes the plain files directly in the folder base + relative. Every step
// of relative is opened without following a link, and the files are deleted
// relative to the opened folder, so nothing outside it can be reached.
// Hidden files, links, sub-folders and files the owner may not write stay.
// False (nothing deleted) when the folder cannot be opened, a link on the
// way included.
bool DeletePlainFilesIn(const std::string& base, const std::string& relative);

// A file that replaces path whole or not at all: written under a temporary
// name beside the file it replaces and renamed over it by Commit, so that a
// failed write (a full disk) leaves no partial file and the old file as it
// was. Removed unless committed. Mode and links as ReplaceTarget says; the
// mode is the temporary file's from its creation on. tempPath, when given,
// is the temporary name (beside path); whatever stands there gives way
// unless it is a folder.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& path, ReplaceTarget target = ReplaceTarget::Own,
                           const std::string& tempPath = {});
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // False once a step has failed; Error() then holds the cause.
    bool Ok() const { return error_ == 0; }
    int Error() const { return error_; }
    bool Write(const char* bytes, std::size_t n);
    // Syncs and closes the temporary file: after this only the rename is
    // left to fail. Several files meant to be replaced together are all
    // flushed before the first is committed.
    bool Flush();
    // Flushes, renames over path and syncs the folder; false with the cause
    // in Error() (and errno).
    bool Commit();

private:
    std::string path_, tmp_;
    int fd_ = -1;
    int error_ = 0;
    bool committed_ = false;
};

// The C library's text for an errno value, always the English one (plain
// ASCII whatever the locale), so that it fits into any byte text.
std::string ErrorText(int err);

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
// Writes all n bytes to the descriptor; false with the cause in errno.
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
