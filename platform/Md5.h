#pragma once
// MD5 digest (RFC 1321), used by the APOP login.
#include <string>
#include <string_view>

namespace plat {

// The 16 raw digest bytes.
std::string Md5Digest(std::string_view bytes);
// The digest as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view bytes);

} // namespace plat
