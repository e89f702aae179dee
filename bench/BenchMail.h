#pragma once
// Generated mail for the check-run benchmarks: a fixed-seed stream of plain
// messages with relay lines, sender, subject, date, Message-ID and a body of
// ten to seventy lines, the settings file of their mailboxes, and a window
// port that shows nothing.
#include <cstdio>
#include <functional>
#include <string_view>
#include <random>
#include <string>
#include <vector>

#include "engine/MainWindowPort.h"
#include "engine/SettingsFile.h"
#include "platform/IniFile.h"

namespace benchmail {

inline std::string Word(std::mt19937& rng)
{
    static const char* words[] = {"meeting", "report", "invoice", "project", "update", "weekly", "budget",
                                  "review", "schedule", "notes", "draft", "summary", "travel", "plan"};
    return words[rng() % (sizeof words / sizeof *words)];
}

inline std::string Message(std::mt19937& rng, const std::string& user, int n)
{
    char ip[64];
    std::snprintf(ip, sizeof ip, "%u.%u.%u.%u", static_cast<unsigned>(1 + rng() % 220), static_cast<unsigned>(rng() % 256),
                  static_cast<unsigned>(rng() % 256), static_cast<unsigned>(1 + rng() % 250));
    std::string id = "<" + std::to_string(rng()) + "." + std::to_string(n) + "@mail.example.org>";
    std::string m;
    m += "Return-Path: <sender" + std::to_string(rng() % 500) + "@example.org>\n";
    m += "Received: from mx" + std::to_string(rng() % 9) + ".example.org (mx.example.org [" + ip +
         "])\n\tby mail.local (Postfix) with ESMTP id 4F2A" + std::to_string(n) + "\n\tfor <" + user +
         "@local>; Tue, 5 Mar 2024 10:20:30 +0800\n";
    m += "Received: from [10.0.0." + std::to_string(rng() % 250) + "] by mx.example.org with ESMTPSA\n";
    m += "From: \"Sender " + std::to_string(rng() % 500) + "\" <sender" + std::to_string(rng() % 500) +
         "@example.org>\n";
    m += "To: " + user + "@local\n";
    m += "Subject: " + Word(rng) + " " + Word(rng) + " " + std::to_string(n) + "\n";
    m += "Date: Tue, 05 Mar 2024 10:" + std::to_string(10 + rng() % 50) + ":30 +0800\n";
    m += "Message-ID: " + id + "\n";
    m += "MIME-Version: 1.0\nContent-Type: text/plain; charset=\"us-ascii\"\nX-Mailer: Generator 1.0\n\n";
    int lines = 10 + static_cast<int>(rng() % 60);
    for (int i = 0; i < lines; ++i) {
        for (int w = 0; w < 9; ++w)
            m += Word(rng) + " ";
        m += "\n";
    }
    return m;
}

// Accounts bench0..bench(accounts-1) on 127.0.0.1 (password "pw"), and
// rules rules in each list that no generated message matches.
inline void WriteSettings(const std::string& appDir, int accounts, int rules)
{
    plat::IniFile ini(appDir + "wendrake.ini");
    ini.BeginBatch();
    std::vector<settings::AccountEntry> entries;
    for (int i = 0; i < accounts; ++i)
        entries.push_back({"bench" + std::to_string(i), "127.0.0.1", "pw", ""});
    settings::WriteAccounts(ini, entries);
    for (const char* section : {settings::kRuleTitle, settings::kRuleMsgId, settings::kRuleAddr,
                                settings::kRuleDeliver, settings::kRuleTrust})
        for (int r = 0; r < rules; ++r)
            ini.WriteRule(section, std::string(section) + "-nomatch-" + std::to_string(r));
    for (int r = 0; r < rules; ++r)
        ini.WriteRule(settings::kRuleLength, "==" + std::to_string(1000000 + r));
    ini.EndBatch();
}

// A window that shows nothing but the messages meant for the user, on
// standard error, and counts the brief report's lines.
class QuietPort : public MainWindowPort {
public:
    void SetStatusPanel(int, const std::string&) override {}
    void AppendEventLog(const std::string&) override {}
    void ClearEventLog() override {}
    TAccountTreeView AccountTree() override { return {}; }
    void SetCategoryCaption(int, int, const std::string&) override {}
    void SetBriefReport(const std::vector<std::string_view>& lines) override { reportLines = lines.size(); }
    void SetCheckCommandsEnabled(bool) override {}
    void SetDeleteCommandEnabled(bool) override {}
    void ShowMessage(const std::string& text, const std::string&, bool) override
    {
        std::fprintf(stderr, "message: %s\n", text.c_str());
    }
    void AskYesNo(const std::string&, const std::string&, std::function<void(bool)> answer) override { answer(false); }
    void BringUpWithoutActivating() override {}
    void UpdateTrayIcon(const std::string&, bool, int) override {}
    std::size_t reportLines = 0;
};

} // namespace benchmail
