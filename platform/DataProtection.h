#pragma once
// Per-user protection of secrets stored in the settings file: AES-256-GCM with
// a random key kept in a 0600 file under the user's configuration folder.
// Protected form: the marker, then unpadded base64 of nonce (12 bytes),
// ciphertext and tag (16 bytes); the marker is bound in as associated data.
#include <string>

namespace plat {

// The marker in front of a protected value.
extern const char* const kProtectedMarker;

bool IsProtected(const std::string& stored);
// The marker followed by the protected bytes as text; the empty text for an
// empty secret. Creates the key file on first use. Raises std::runtime_error
// when no key can be had (the secret is then never written in the clear).
std::string ProtectSecret(const std::string& secret);
// The secret back; the empty text when the value does not carry the marker or
// does not unprotect (wrong key, damaged, no key file). Never returns the
// stored text.
std::string UnprotectSecret(const std::string& stored);
// What a reader of a stored secret uses: a protected value is unprotected as
// above, a value without the marker (written before protection existed) is
// the secret itself.
std::string RevealStoredSecret(const std::string& stored);
// Where the key file lives: QUILLRANE_KEYFILE when set, else
// $XDG_CONFIG_HOME/quillrane/secret.key, else ~/.config/quillrane/secret.key.
std::string KeyFilePath();

} // namespace plat
