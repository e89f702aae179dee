#pragma once
// The path of an attachment's file. An attachment the reader made may keep
// its decoded bytes in memory instead (nothing in the program reads them):
// the file is written only when the path is first asked for, so reading
// ordinary mail touches no disk for its attachments. To everyone who asks,
// the path names a file that holds the bytes.
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

class TIdSavedPath {
public:
    TIdSavedPath() = default;
    TIdSavedPath(std::string path) : path_(std::move(path)) {}
    TIdSavedPath(const char* path) : path_(path) {}
    // A new path; bytes still held are dropped.
    TIdSavedPath& operator=(std::string path);
    TIdSavedPath& operator=(const char* path) { return *this = std::string(path); }

    // The path; bytes held in memory are first written to a new temporary
    // file, which the path then names. Raises std::runtime_error when that
    // file cannot be written.
    const std::string& Path() const;
    operator const std::string&() const { return Path(); }
    // The path of a file that exists already: empty while the bytes are
    // only held.
    const std::string& WrittenPath() const { return path_; }
    // True when there is neither a path nor bytes held.
    bool empty() const { return path_.empty() && !held_; }

    // Holds the bytes, in place of a path, until the path is asked for.
    void Hold(std::string bytes);
    // The bytes held, or none once they are in a file.
    const std::string* HeldBytes() const { return held_.get(); }

    friend bool operator==(const TIdSavedPath& a, std::string_view b) { return a.Path() == b; }
    friend std::ostream& operator<<(std::ostream& os, const TIdSavedPath& p);

private:
    mutable std::string path_;
    mutable std::unique_ptr<std::string> held_;
};
