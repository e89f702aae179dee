/*
 * Keeps one table of public mail servers and turns it into the entries offered by the POP3 and
 * SMTP boxes. Both lists are made by the same loop over the same rows, so an index into one names
 * the same provider in the other.
 */
#include "ui/wizard/ServerPresets.h"

namespace ui {

namespace {

// One provider per row, with both hosts side by side so that the two lists cannot drift apart when
// a row is added or moved.
struct Preset {
    const char* provider;
    const char* pop3;
    const char* smtp;
};

// The same provider at the same position in both boxes: picking a POP3
// server proposes its SMTP server by position.
const Preset kPresets[] = {
    {"网易163", "pop.163.com", "smtp.163.com"},
    {"网易126", "pop.126.com", "smtp.126.com"},
    {"网易yeah", "pop.yeah.net", "smtp.yeah.net"},
    {"网易VIP", "pop.vip.163.com", "smtp.vip.163.com"},
    {"QQ邮箱", "pop.qq.com", "smtp.qq.com"},
    {"腾讯企业邮", "pop.exmail.qq.com", "smtp.exmail.qq.com"},
    {"新浪", "pop.sina.com", "smtp.sina.com"},
    {"新浪cn", "pop.sina.cn", "smtp.sina.cn"},
    {"新浪VIP", "pop3.vip.sina.com", "smtp.vip.sina.com"},
    {"搜狐", "pop3.sohu.com", "smtp.sohu.com"},
    {"阿里邮箱", "pop.aliyun.com", "smtp.aliyun.com"},
    {"移动139", "pop.139.com", "smtp.139.com"},
    {"电信189", "pop.189.cn", "smtp.189.cn"},
    {"联通沃邮箱", "pop.wo.cn", "smtp.wo.cn"},
    {"21CN", "pop.21cn.com", "smtp.21cn.com"},
    {"TOM", "pop.tom.com", "smtp.tom.com"},
    {"263", "pop.263.net", "smtp.263.net"},
    {"Gmail", "pop.gmail.com", "smtp.gmail.com"},
    {"Outlook", "outlook.office365.com", "smtp.office365.com"},
    {"Yahoo", "pop.mail.yahoo.com", "smtp.mail.yahoo.com"},
    {"AOL", "pop.aol.com", "smtp.aol.com"},
    {"GMX", "pop.gmx.com", "mail.gmx.com"},
    {"Mail.com", "pop.mail.com", "smtp.mail.com"},
    {"Zoho", "pop.zoho.com", "smtp.zoho.com"},
    {"Yandex", "pop.yandex.com", "smtp.yandex.com"},
    {"Mail.ru", "pop.mail.ru", "smtp.mail.ru"},
    {"WEB.DE", "pop3.web.de", "smtp.web.de"},
};

// Gives one entry per row in table order, the host first and the provider in parentheses: the
// first row becomes "pop.163.com(网易163)", or "smtp.163.com(网易163)" with smtp set.
QStringList Build(bool smtp)
{
    QStringList out;
    for (const Preset& p : kPresets)
        out << QString::fromUtf8(smtp ? p.smtp : p.pop3) + QLatin1Char('(') + QString::fromUtf8(p.provider) +
                   QLatin1Char(')');
    return out;
}

} // namespace

// The list is built anew on each call.
QStringList Pop3Presets() { return Build(false); }
QStringList SmtpPresets() { return Build(true); }

} // namespace ui
