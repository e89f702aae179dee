#pragma once
// The ANSI code page is GBK (936), fixed, whatever the Linux locale says.
#include <string>
#include <string_view>

namespace plat {

// Converts a UTF-8 text (a literal of the source) to GBK bytes. Every Chinese
// text of the program passes through here once.
std::string Gbk(std::string_view utf8);
// Converts GBK bytes to UTF-8 for display; a cut double-byte character or an
// invalid sequence becomes U+FFFD and conversion goes on.
std::string GbkToUtf8(std::string_view gbk);
// Converts between an arbitrary charset (iconv name) and GBK; false when the
// charset is unknown or the text does not convert.
bool ConvertCharset(std::string_view from, std::string_view to, std::string_view in, std::string& out);
// Converts text in a charset named by a message (an iconv name) to GBK,
// losing nothing but what cannot be had: a byte sequence the charset does not
// allow, or a character GBK lacks, becomes "?". False, out untouched, when
// the name is no charset iconv knows; a name with bytes other than letters,
// digits and "-_.:+" counts as unknown.
bool CharsetToGbk(std::string_view charset, std::string_view in, std::string& out);
// True when CharsetToGbk knows the charset.
bool KnownCharset(std::string_view charset);
// True for the charsets whose text is GBK text as it stands: GBK, GB2312
// under their usual names, and ASCII. Mail labelled GB2312 often holds
// characters only GBK has; converting it would turn them into "?".
bool TakenAsGbk(std::string_view charset);
// Text in a charset a message names, as GBK: as it stands for TakenAsGbk,
// else as CharsetToGbk gives it. False, out untouched, for a charset iconv
// does not know.
bool TextToGbk(std::string_view charset, std::string_view in, std::string& out);
// How many converters this thread has asked iconv for, known names or not;
// each known name is opened once per thread.
std::size_t ConvertersOpenedOnThisThread();
// The charset name of the locale ("gb2312"), used when header text is encoded.
const char* LocaleCharset();

} // namespace plat
