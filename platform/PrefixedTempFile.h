#pragma once
// Unique files made the way the Windows temporary-file-name service names
// them: at most the first three characters of a prefix, a hexadecimal number
// and an extension (".tmp"), created exclusively so that no two callers get
// the same file.
#include <string>
#include <string_view>

namespace plat {

// Creates a new, empty file (O_EXCL, mode 0600) in folder, which must end
// with "/", and returns its full path. Raises std::runtime_error when no file
// can be created there.
std::string CreatePrefixedTempFile(const std::string& folder, std::string_view prefix,
                                   std::string_view extension = ".tmp");

} // namespace plat
