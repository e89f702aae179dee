#pragma once
// TfrmMailCheck, the configuration wizard: fourteen pages in one notebook
// (accounts, SMTP, options, the rule lists and filter files, the IP table),
// walked with "上一步" and "下一步", loaded from the settings file and the IP
// table whenever it is shown and written back only by "保存退出".
//
// The settings-file lock is held from the load on showing until the window
// closes, so that a filter merge arriving meanwhile writes after the save and
// none of its rules is dropped by the save's rewrite of the rule sections.
// The load when the hidden window is made does not take it. Main thread only.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "engine/WizardSettings.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace ui {

class TAccountPages;
class TSmtpOptionPages;
class TRulePages;
class TIpPages;

class TfrmMailCheck : public QDialog {
    Q_OBJECT
public:
    static constexpr int kLastPage = 13;

    // programFolder with its trailing "/"; the program's folder by default.
    explicit TfrmMailCheck(QWidget* owner = nullptr, const std::string& programFolder = std::string());
    ~TfrmMailCheck() override;

    // The guide text of a page; any other number gives the welcome line.
    static QString GuideText(int page);

    const std::string& ProgramFolder() const { return programFolder_; }
    int PageNumber() const { return pageNumber_; }
    // Shows the page of that name without moving PageNumber.
    void ShowPage(int page);
    int ShownPage() const;

    // The settings file and the IP table into the controls.
    void LoadWizard();
    void LoadSettings();
    // The controls into the settings file; raises what the engine raises.
    void SaveSettings();
    bool HoldsSettingsLock() const { return lockHeld_; }

    TAccountPages& Accounts() { return *accounts_; }
    TSmtpOptionPages& Options() { return *options_; }
    TRulePages& Rules() { return *rules_; }
    TIpPages& Ip() { return *ip_; }

    QLabel* lbGuide = nullptr;
    QLabel* imgHeader = nullptr;
    QStackedWidget* nbk_sys_step3 = nullptr;
    QPushButton* btnPrior = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void btnNextClick();
    void btnPriorClick();
    void btnCancelClick();
    void btnSaveClick();

protected:
    void showEvent(QShowEvent* event) override;
    // Enter presses the focused button, as on the desktop (Escape cancels,
    // as in every dialog).
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void ShowPageState();
    void ReleaseSettingsLock();

    std::string programFolder_;
    // The accounts whose passwords the last load could not read (GBK).
    std::vector<std::string> unreadable_;
    int pageNumber_ = 0;
    bool lockHeld_ = false;
    std::unique_ptr<TAccountPages> accounts_;
    std::unique_ptr<TSmtpOptionPages> options_;
    std::unique_ptr<TRulePages> rules_;
    std::unique_ptr<TIpPages> ip_;
};

} // namespace ui
