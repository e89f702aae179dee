#pragma once
// What the window tests share: a program folder of their own (QUILLRANE_HOME
// points at it while it lives), a settings file written from UTF-8 text, mail
// list files written from records, the main window made over the folder, and
// finding controls by name.
#include <QAction>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/MailListRecord.h"
#include "platform/CodePage.h"
#include "tests/engine/RunTestKit.h"
#include "tests/ui/FakeUiServices.h"
#include "ui/QtText.h"
#include "ui/mailtabl.h"

namespace uitest {

inline std::string G(const char* utf8) { return plat::Gbk(utf8); }
inline QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

class ProgramFolder : public runtest::AppFolder {
public:
    ProgramFolder()
    {
        if (const char* old = std::getenv("QUILLRANE_HOME"))
            old_ = old, hadOld_ = true;
        ::setenv("QUILLRANE_HOME", Dir().c_str(), 1);
    }
    ~ProgramFolder()
    {
        if (hadOld_)
            ::setenv("QUILLRANE_HOME", old_.c_str(), 1);
        else
            ::unsetenv("QUILLRANE_HOME");
    }
    // The settings file from UTF-8 text (stored as GBK, lines ended CR LF).
    void WriteIni(const std::string& utf8) const { WriteBytes("wendrake.ini", plat::Gbk(utf8)); }
    void WriteBytes(const std::string& rel, const std::string& bytes) const
    {
        std::filesystem::create_directories(std::filesystem::path(Dir() + rel).parent_path());
        std::ofstream(Dir() + rel, std::ios::binary) << bytes;
    }
    void WriteRecords(const std::string& rel, const std::vector<MailListRecord>& records) const
    {
        std::string bytes;
        for (const auto& r : records)
            bytes += EncodeMailListRecord(r);
        WriteBytes(rel, bytes);
    }

private:
    std::string old_;
    bool hadOld_ = false;
};

// A record with the texts a row shows.
inline MailListRecord Record(const std::string& from, const std::string& subject, const std::string& key,
                             const std::string& verdict = "", const std::string& mailbox = "u[pop.x]")
{
    MailListRecord r;
    r.FromText = from;
    r.SubjectText = subject;
    r.MessageKey = key;
    r.Verdict = verdict;
    r.Mailbox = mailbox;
    r.SizeText = "1234";
    r.SeqNo = "1";
    r.CharSetText = "gb2312";
    r.ContentTypeText = "text/plain";
    r.PriorityDigit = "3";
    r.DateText = "2024-3-5 10:20";
    return r;
}

// The main window over the folder, made and started as the program does.
inline std::unique_ptr<ui::TfrmReport> MakeWindow(const ProgramFolder& folder, const QStringList& args = {},
                                                  std::function<int(const std::string&)> ports = {},
                                                  int readTimeoutMs = 10000)
{
    ui::TfrmReport::Options o;
    o.appDir = folder.Dir();
    o.run.pop3Port = std::move(ports);
    o.run.readTimeoutMs = readTimeoutMs;
    auto w = std::make_unique<ui::TfrmReport>(o);
    w->FormCreate(args);
    if (!w->StartHidden())
        w->show();
    return w;
}

template <class T>
T* Find(QWidget& w, const char* name)
{
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

inline QAction* Action(QWidget& w, const char* name) { return Find<QAction>(w, name); }

// s as one word of a shell command line.
inline std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Waits, serving the event loop, until the window's runs are over.
inline bool WaitIdle(ui::TfrmReport& w, int ms = 60000)
{
    const bool idle = QTest::qWaitFor([&] { return !w.Runs().Busy(); }, ms);
    QTest::qWait(20);
    return idle;
}

} // namespace uitest
