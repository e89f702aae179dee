#pragma once
// Text routines, mail dates and zone offsets, the temporary folder and
// temporary files, and the locale's charset family: the small services on
// which the header parser, the reader and the clients stand. All text is byte
// text in the ANSI code page (GBK); positions count from 1.
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"

using TDateTime = plat::TDateTime;

// ---- text search -----------------------------------------------------------

// Plain byte-wise search: 1-based position of sub in text, 0 when absent.
std::size_t BytePos(std::string_view sub, std::string_view text);
// Character-aware search of the double-byte ANSI code page: a match may start
// only at a character's first byte, so an ASCII delimiter never matches the
// second byte of a double-byte character. Both texts end at their first NUL.
std::size_t CharPos(std::string_view sub, std::string_view text);
// The search every routine below uses; fixed once at start-up (the ANSI code
// page has lead bytes, so this is CharPos).
std::size_t TextPos(std::string_view sub, std::string_view text);
// The same answer, found by a plain byte search when nothing before the
// match can start a double-byte character (the common case).
std::size_t QuickTextPos(std::string_view sub, std::string_view text);

// Length in bytes of the character that starts at the 0-based index: 2 for a
// lead byte followed by a byte that can be its trail byte, else 1 (see
// plat::IsGbkPairAt).
std::size_t AnsiCharLength(std::string_view text, std::size_t index);

// Returns the text before the first occurrence of delimiter; with remove the
// input becomes the text after it. Without an occurrence the whole input is
// returned and, with remove, the input is emptied.
std::string SplitOff(std::string& input, std::string_view delimiter, bool remove = true);
// Index of the first entry equal to text (exact), -1 when none.
int IndexInList(std::string_view text, const std::vector<std::string>& list);
// Cuts a comma list into trimmed, non-empty items; a comma does not end an
// item while exactly one double quote has been met in that item.
void SplitCommaList(std::string_view text, std::vector<std::string>& list);
// The class library's comma text of a list: items joined by ",", an item with
// a control character, blank, comma or double quote put in double quotes
// (inner quotes doubled); a list of one empty item gives two double quotes.
std::string CommaText(const std::vector<std::string>& list);

// The path with a trailing path delimiter.
std::string WithTrailingDelimiter(const std::string& path);
// The temporary folder kept since start-up, ending with a path delimiter.
std::string TempFolder();
// Creates a new, empty file with a unique name "Wdk<hex>.tmp" in TempFolder
// and returns its full path; raises when the file cannot be created.
std::string NewTempFile();

// 0 simplified Chinese, 1 other Chinese, 2 Japanese, 3 Korean, 4 any other
// language, from the system locale.
int LocaleCharsetCode();

// ---- dates -------------------------------------------------------------------

// "SUN".."SAT" give 1..7, "JAN".."DEC" give 1..12 (ASCII case folded), 0 when
// the token names none.
int DayNameNumber(std::string_view token);
int MonthNameNumber(std::string_view token);

// Reads a mail date; on return text holds the rest after the time (normally
// the zone). 0 on any failure.
TDateTime ParseMailDate(std::string& text);
// "+hhmm" / "-hhmm" as a fraction of a day; 0 for anything else.
TDateTime ParseZoneOffset(std::string_view zone);
// Local time minus UTC at the current moment; raises
// EIdFailedToRetreiveTimeZoneInfo when the zone makes no sense.
TDateTime LocalUtcOffset();
// A "Date" header value as local time.
TDateTime MailDateToLocal(const std::string& value);
// "+0800", "-0500", "+0000".
std::string FormatZoneOffset(TDateTime offset);
// The text of a "Date" header for a local date-time.
std::string FormatMailDate(TDateTime localDateTime);
