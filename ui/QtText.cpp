#include "ui/QtText.h"

#include "platform/CodePage.h"

namespace ui {

QString FromGbk(std::string_view gbk)
{
    // Plain ASCII, by far the most common case in a mail list, needs no
    // converter.
    bool ascii = true;
    for (unsigned char c : gbk)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return QString::fromLatin1(gbk.data(), static_cast<qsizetype>(gbk.size()));
    const std::string utf8 = plat::GbkToUtf8(gbk);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString FromGbkShown(std::string_view gbk)
{
    QString text = FromGbk(gbk);
    if (gbk.find('\0') != std::string_view::npos)
        text.replace(QChar(u'\0'), QLatin1Char(' '));
    return text;
}

std::string ToGbk(const QString& text)
{
    const QByteArray whole = text.toUtf8();
    std::string out;
    if (plat::ConvertCharset("UTF-8", "GBK", std::string_view(whole.constData(), whole.size()), out))
        return out;
    out.clear();
    out.reserve(static_cast<std::size_t>(text.size()) * 2);
    // Some character has no GBK form: go character by character, so it
    // costs only itself.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QString one = text.mid(i, n);
        i += n;
        if (one.at(0).unicode() < 0x80) {
            out += static_cast<char>(one.at(0).unicode());
            continue;
        }
        const QByteArray utf8 = one.toUtf8();
        std::string gbk;
        if (plat::ConvertCharset("UTF-8", "GBK", std::string_view(utf8.constData(), utf8.size()), gbk)
            && !gbk.empty())
            out += gbk;
        else
            out += '?';
    }
    return out;
}

std::string Gbk(std::string_view utf8)
{
    return plat::Gbk(utf8);
}

} // namespace ui
