#pragma once
// Pages 0 and 1 of the wizard: the POP3 account to add and the account list,
// with taking an account back out and the import from other mail programs'
// registry keys.
#include <QObject>
#include <QString>

#include "engine/WizardSettings.h"

class QComboBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ui {

class TfrmMailCheck;
class TRFlatMaskEdit;

class TAccountPages : public QObject {
    Q_OBJECT
public:
    explicit TAccountPages(TfrmMailCheck& form);
    // Wires what needs the other pages' controls (the SMTP guess).
    void Connect();

    enum class AddResult { Added, Incomplete, Refused };
    // Adds the account of page 0 (Refused with a message box naming the
    // field when the entry form cannot hold it).
    AddResult AddAccount();
    void TakeAccountOut();
    void ImportOutlookAccounts();
    void cbxMpopChange();
    void SelectFirstPreset();
    // The preset the POP3 box shows, or -1 when its text is none of them.
    int SelectedPop3Preset() const;

    void Load(const TWizardSettings& s);
    void Save(TWizardSettings& s) const;

    QComboBox* cbxMpop = nullptr;
    TRFlatMaskEdit* edtMuser = nullptr;
    TRFlatMaskEdit* edtMkey = nullptr;
    QTreeWidget* lvmail = nullptr;
    QPushButton* SpeedButton45 = nullptr;
    QPushButton* FlatButton5 = nullptr;

private:
    QTreeWidgetItem* AddRow(const QString& server, const QString& user, const QString& password,
                            const QString& accountName);
    TfrmMailCheck& form_;
    QString lastGuess_;   // what the SMTP guess last put into the SMTP box
};

} // namespace ui
