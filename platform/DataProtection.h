#pragma once
// Per-user protection of secrets stored in the settings file: AES-256-GCM with
// a random key kept in a 0600 file under the user's configuration folder.
#include <string>

namespace plat {

// The marker in front of a protected value.
extern const char* const kProtectedMarker;

bool IsProtected(const std::string& stored);
// The marker followed by the protected bytes as text; the empty text for an
// empty secret.
std::string ProtectSecret(const std::string& secret);
// The secret back; the empty text when the value carries the marker but does
// not unprotect (wrong key, damaged). Never returns the stored text.
std::string UnprotectSecret(const std::string& stored);
// Where the key file lives ($XDG_CONFIG_HOME/quillrane/secret.key, or
// QUILLRANE_KEYFILE); tests point it elsewhere.
std::string KeyFilePath();

} // namespace plat
