#pragma once
// The only crossing between the program's byte text (GBK, as the engine
// stores and compares it) and Qt's QString. Mail-derived text is converted
// here once, at the widget boundary, and nowhere else.
#include <QString>
#include <string>
#include <string_view>

namespace ui {

// GBK bytes to a QString. A double-byte character cut at the end, or a
// sequence GBK does not define, becomes U+FFFD; the rest is kept.
QString FromGbk(std::string_view gbk);
// GBK bytes to a QString to be shown: as FromGbk, but a NUL byte shows as a
// blank, so that it can neither end the text shown nor hide what follows.
QString FromGbkShown(std::string_view gbk);
// A QString to GBK bytes; a character GBK cannot hold becomes "?".
std::string ToGbk(const QString& text);
// A literal of the source (UTF-8) as GBK bytes, for calls into the engine.
std::string Gbk(std::string_view utf8);

} // namespace ui
