#pragma once
#include <string>

namespace plat {

struct FileVersion {
    unsigned major = 0, minor = 0, release = 0, build = 0;
};

// The running program's version, from the build (project(VERSION)).
FileVersion ProgramVersion();
// The version of the file at path: the program's own for its executable,
// false (nothing filled) for any other file, which carries no version here.
bool ReadFileVersion(const std::string& path, FileVersion& v);

} // namespace plat
