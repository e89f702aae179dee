#pragma once
// Pages 12 and 13 of the wizard: one IP range to add, and the table of
// ranges with removing, import and export. The table is loaded from
// setting/ when the wizard is shown and saved there by the wizard's save;
// the check's own table in modal/ is never written.
#include <QObject>
#include <vector>

#include "engine/IpTableEdit.h"

class QPushButton;
class QTreeWidget;

namespace ui {

class TfrmMailCheck;
class TRFlatMaskEdit;

class TIpPages : public QObject {
    Q_OBJECT
public:
    explicit TIpPages(TfrmMailCheck& form);

    // False, with a message box naming the field, when the area or the
    // place holds a character the table cannot store; nothing is added then.
    bool AddIPRange();
    void LoadIPTable();
    // Reports a table that cannot be written with a message box; the old
    // file stays as it was.
    void SaveIPTable();
    void FlatSpeedButton1Click();
    void SpeedButton53Click();
    void SpeedButton54Click();

    std::vector<TIpRow> Rows() const;
    void SetRows(const std::vector<TIpRow>& rows);

    // page 12
    TRFlatMaskEdit* meIPstart = nullptr;
    TRFlatMaskEdit* meIPstop = nullptr;
    TRFlatMaskEdit* edtArea = nullptr;
    TRFlatMaskEdit* edtPlace = nullptr;
    QPushButton* btnAddIP = nullptr;
    // page 13
    QTreeWidget* lvIP = nullptr;
    QPushButton* FlatSpeedButton1 = nullptr;
    QPushButton* SpeedButton53 = nullptr;
    QPushButton* SpeedButton54 = nullptr;

private:
    std::string SettingFolder() const;
    TfrmMailCheck& form_;
};

} // namespace ui
