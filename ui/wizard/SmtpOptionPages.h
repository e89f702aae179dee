#pragma once
// Pages 2 to 4 of the wizard: the SMTP settings of the reply, the checking
// options and the mail program, and the mass-clearing threshold.
#include <QObject>
#include <string>

#include "engine/WizardSettings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

class TfrmMailCheck;
class TRFlatMaskEdit;

class TSmtpOptionPages : public QObject {
    Q_OBJECT
public:
    explicit TSmtpOptionPages(TfrmMailCheck& form);

    void FillMailPrograms();
    void SpeedButton46Click();
    void cboAuthTypeChange();
    void SelectFirstSmtpPresetIfEmpty();
    // The preset the SMTP box shows, or -1 when its text is none of them.
    int SelectedSmtpPreset() const;

    void Load(const TWizardSettings& s);
    void Save(TWizardSettings& s) const;

    // page 2
    QComboBox* SMTPServer = nullptr;
    QLineEdit* SMTPPort = nullptr;
    QComboBox* cboAuthType = nullptr;
    QLineEdit* edtAccount = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLineEdit* edtEmailaddr = nullptr;
    QLabel* lblAccount = nullptr;
    QLabel* lblPassword = nullptr;
    QLabel* lblEmailaddr = nullptr;
    // page 3
    QCheckBox* chkMauto = nullptr;
    TRFlatMaskEdit* meMmin = nullptr;
    QCheckBox* chkSkipBytes = nullptr;
    TRFlatMaskEdit* meBytes = nullptr;
    QComboBox* cbxMailprog = nullptr;
    QPushButton* SpeedButton46 = nullptr;
    // page 4
    QCheckBox* chkDeleteMail = nullptr;
    QCheckBox* chkMmoreRub = nullptr;
    TRFlatMaskEdit* meMoreRub = nullptr;
    QCheckBox* chkSummary = nullptr;

private:
    void ShowLogin(bool on);
    TfrmMailCheck& form_;
    // The number texts as the file held them, kept when a box could not
    // show them whole and the user left it alone.
    std::string storedCheckTime_, storedClearMoreRubNum_, storedSkipBytes_;
    // The stored SMTP password that could not be read, saved back unless
    // the box was given a password since the load.
    std::string unreadableSmtpPassword_;
    bool smtpPasswordChanged_ = false;
};

} // namespace ui
