#pragma once
// What the message-window tests share: a program folder of their own with
// tmp and tmp/deleted, files written and read as bytes, the SMTP settings of
// the settings file, a window filled as the mail list fills it, and a
// received message read back by Python's email package.
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/SettingsFile.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "tests/ui/FakeUiServices.h"
#include "ui/letter.h"

namespace lettertest {

inline std::string G(const char* utf8) { return plat::Gbk(utf8); }
inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// A program folder with tmp and tmp/deleted, removed afterwards.
class AppFolder {
public:
    AppFolder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qr-letter-XXXXXX").string();
        char* made = ::mkdtemp(tmpl.data());
        dir_ = made ? std::string(made) + "/" : std::string();
        std::filesystem::create_directories(dir_ + "tmp/deleted");
        // The SMTP password is kept protected with a key of the test's own.
        ::setenv("QUILLRANE_KEYFILE", (dir_ + "secret.key").c_str(), 1);
    }
    ~AppFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    AppFolder(const AppFolder&) = delete;
    AppFolder& operator=(const AppFolder&) = delete;

    const std::string& Dir() const { return dir_; }
    std::string Path(const std::string& name) const { return dir_ + name; }
    std::string IniPath() const { return dir_ + "wendrake.ini"; }

private:
    std::string dir_;
};

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Section smtp as the wizard writes it; a key given as nullptr is left out.
struct SmtpKeys {
    const char* authType = "0";
    const char* server = "127.0.0.1";
    std::string port;
    const char* account = "me";
    const char* password = "";
    const char* myEmail = "me@example.com";
};

inline void WriteSmtpSettings(const AppFolder& app, const SmtpKeys& k)
{
    plat::IniFile ini(app.IniPath());
    using namespace settings;
    if (k.authType)
        ini.WriteString(kSmtp, kAuthType, k.authType);
    if (k.server)
        ini.WriteString(kSmtp, kSmtpServer, k.server);
    ini.WriteString(kSmtp, kSmtpPort, k.port);
    if (k.account)
        ini.WriteString(kSmtp, kSmtpAccount, k.account);
    if (k.password)
        WriteSmtpPassword(ini, k.password);
    if (k.myEmail)
        ini.WriteString(kSmtp, kMyEmail, k.myEmail);
}

inline QString PageOf(QStackedWidget* notebook) { return notebook->currentWidget()->objectName(); }

// The window as the mail list fills it for a message (GBK texts).
inline void Fill(ui::TfrmMailprop& w, const std::string& from, const std::string& subject,
                 const std::vector<std::string>& text)
{
    w.SetCaption(w.lbFrom, G("发件人：") + from);
    w.SetCaption(w.lbSubject, G("标题：") + subject);
    w.SetCaption(w.lbOrganization, G("组织：") + "Example Co");
    w.SetCaption(w.lbSendto, G("收件人：") + "me@example.com");
    w.SetCaption(w.lbrealAddr, G("地址：") + G("→北京"));
    w.SetCaption(w.lbPriority, G("优先级：") + G("普通"));
    w.SetCaption(w.lbDateTime, G("时间：") + "2026-12-20 08:00:00");
    w.SetMemoLines(w.memText, text);
}

// What a mail reader shows of a received message: name -> UTF-8 value.
inline std::map<std::string, std::string> ReadMail(const AppFolder& app, const std::string& content)
{
    const std::string file = app.Path("received.eml");
    WriteFile(file, content);
    const std::string cmd = "/usr/bin/python3 " + std::string(QR_TEST_SERVERS) + "/read_mail.py " + file;
    std::map<std::string, std::string> fields;
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return fields;
    std::string outText;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        outText.append(buf, n);
    ::pclose(p);
    std::size_t start = 0;
    while (start < outText.size()) {
        std::size_t end = outText.find('\n', start);
        if (end == std::string::npos)
            end = outText.size();
        const std::string line = outText.substr(start, end - start);
        start = end + 1;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        std::string value;
        const std::string hex = line.substr(tab + 1);
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            value.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        fields[line.substr(0, tab)] = value;
    }
    return fields;
}

} // namespace lettertest
