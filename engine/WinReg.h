#pragma once
// Small helpers shared by the engine and the user interface: file-name stems,
// text padding, the stored-password transformation, hexadecimal digit pairs,
// the header-word decoder, and thin wrappers over the registry stand-in, the
// file version and the save-file dialog.
//
// Every text helper works byte by byte on GBK text and knows nothing of
// double-byte characters. None of them throws, whatever the input; all are
// reentrant (the checking and deleting workers call them at the same time).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Registry.h"

// ---- Text helpers ----

// Per-message file names are the stem plus at most this many bytes of
// extension (".msg", ".txt").
inline constexpr std::size_t kLongestStemExtension = 4;
// Longest stem MakeFileStem gives. Leaves room under the 255-byte name limit
// for the extension and for the suffix of a temporary file written beside.
inline constexpr std::size_t kMaxFileStem = 200;

// A stem longer than kMaxFileStem cut to its first bytes, followed by "_"
// and a 16-digit hash of whole; a shorter one as it is.
std::string FitFileStem(std::string stem, const std::string& whole);
// The key as a record keeps it (up to its first NUL, at most 500 bytes),
// trimmed; then each of . - \ / : * ? " < > | % [ ] becomes "_". A result longer
// than kMaxFileStem keeps its first bytes and ends in "_" and a 16-digit hash
// of the whole trimmed key, so that long keys stay distinct. The name of
// the backup folder, "deleted", gets a trailing "_".
std::string MakeFileStem(const std::string& key);
// Trim, then = - \ / : * ? " < > | % and every "_" are deleted.
std::string StripNameChars(const std::string& text);
// Trim, then blanks in front up to width; never cut.
std::string PadLeft(const std::string& text, int width);
// text repeated count times; empty for count <= 0.
std::string RepeatText(const std::string& text, int count);
// Decimal text of number with "0" in front up to width; never cut.
std::string ZeroPad(int number, int width);
// "2026年03月07日" (GBK); the time of day is ignored.
std::string ChineseDateText(plat::TDateTime date);
// Blanks become "0", then Trim; empty or all "0" gives "0".
std::string NormalizeNumberText(const std::string& text);
// The lines of a text: a line ends at CR LF, a lone CR or a lone LF; a last
// line without an end counts. Unlike a string list's text, a NUL is a byte
// like another, never the end of the text.
std::vector<std::string_view> SplitByteLines(std::string_view text);
// Hexadecimal value; a non-digit byte counts with the value of the byte
// before it (0 at the start); 32-bit wrap-around.
int HexToInt(const std::string& text);
// Trim, then every byte complemented; its own inverse.
std::string ScramblePassword(const std::string& text);

// ---- Header-word decoder ----

// The trimmed text with every encoded word decoded into GBK text in place,
// as DecodeWordsToGbk reads words (protocol/IdCoderHeader.h): the text
// around the words kept, blanks between two encoded words dropped, a CR, LF
// or NUL a word gives turned into a blank. The forms "=?GB2312?B?",
// "=?GB2312?Q?" and "=?ISO-8859-1?Q?" are read as the program always read
// them: blanks in their Q text dropped, "=" and two digits read by HexToInt,
// a word without its "?=" taken to the end of the text (a Q word then gives
// nothing); GB2312 bytes stand as they are, Latin-1 becomes GBK.
std::string DecodeHeaderWord(const std::string& text);
// The bytes of a base64 text, up to its first padding.
std::string DecodeBase64(const std::string& text);
// Value 0..63 of a base64 character; 0 for any other character.
int Base64Value(char c);

// ---- Registry ----

// An open key of the registry stand-in.
struct RegKey {
    plat::RegRoot root = plat::RegRoot::CurrentUser;
    std::string path;
    bool open = false;
};

// Opens (or, with create, creates) a key. The store is read-only, so a
// created key holds no value until the store gives it one.
bool OpenRegKey(plat::RegRoot root, const std::string& subKey, RegKey& key, bool create);
void CloseRegKey(RegKey& key);
// The value as a 256-byte read would give it: up to its first NUL; def when
// the value is missing, the key is not open, or the data (with its closing
// NUL) is longer than 256 bytes. An empty name reads the default value.
std::string ReadRegString(const RegKey& key, const std::string& valueName, const std::string& def);

// ---- Files ----

bool DirExists(const std::string& path);

// The first eleven values of the fixed version record, in that order.
struct TFixedFileInfo {
    std::uint32_t dwSignature = 0;
    std::uint32_t dwStrucVersion = 0;
    std::uint32_t dwFileVersionMS = 0;
    std::uint32_t dwFileVersionLS = 0;
    std::uint32_t dwProductVersionMS = 0;
    std::uint32_t dwProductVersionLS = 0;
    std::uint32_t dwFileFlagsMask = 0;
    std::uint32_t dwFileFlags = 0;
    std::uint32_t dwFileOS = 0;
    std::uint32_t dwFileType = 0;
    std::uint32_t dwFileSubtype = 0;
};

// Fills info from the file's version; leaves it untouched when the file has
// none.
void GetFixedFileInfo(const std::string& path, TFixedFileInfo& info);
// "major.minor.release.build"; "0.0.0.0" without version information.
std::string GetFileVersionText(const std::string& path);

// ---- Save-file dialog ----

// The dialog itself belongs to the user interface, which installs one hook
// from its services; which window owns the dialog is the hook's business.
// filter is in the pairs-of-NUL-ended-texts form; defaultName is already cut
// to 260 bytes. Returns the chosen full path or "" on cancel.
using SaveFileDialogHook = std::function<std::string(const std::string& initialDir, const std::string& filter,
                                                     const std::string& defaultName)>;
void SetSaveFileDialogHook(SaveFileDialogHook hook);
// "" when no dialog is installed, on cancel and on failure.
std::string AskSaveFileName(const std::string& initialDir, const std::string& filter,
                            const std::string& defaultName);
