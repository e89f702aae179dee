#pragma once
// Pages 5 to 11 of the wizard: the two header conditions with the filter-file
// import and export (page 5) and the six rule lists, each with its own box
// and its own add and remove buttons.
#include <QObject>

#include "engine/FilterFile.h"
#include "engine/WizardSettings.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QTreeWidget;

namespace ui {

class TfrmMailCheck;
class TRFlatMaskEdit;

class TRulePages : public QObject {
    Q_OBJECT
public:
    explicit TRulePages(TfrmMailCheck& form);

    void SelectFirstOperator();
    // Act on the page shown.
    void AddRule();
    void RemoveRule();
    void AddRuleOn(int page);
    void RemoveRuleOn(int page);
    // "导入过滤文件" and "导出过滤文件".
    void SpeedButton49Click();
    void SpeedButton48Click();
    // The rules of a filter file through the pages' add steps.
    void ImportFilterRules(const TFilterRules& rules);

    void Load(const TWizardSettings& s);
    void Save(TWizardSettings& s) const;

    QTreeWidget* List(int page) const;
    TRFlatMaskEdit* Box(int page) const;

    // page 5
    QCheckBox* chkRnoMsg = nullptr;
    QCheckBox* chkRdeliver = nullptr;
    QPushButton* SpeedButton49 = nullptr;
    QPushButton* SpeedButton48 = nullptr;
    // pages 6 to 11
    QTreeWidget *lvRtitle = nullptr, *lvRmid = nullptr, *lvRmail = nullptr, *lvRlen = nullptr, *lvRdeliver = nullptr,
                *lvRtrust = nullptr;
    TRFlatMaskEdit *edtRtitle = nullptr, *edtRmid = nullptr, *edtRmail = nullptr, *edtRLen = nullptr,
                   *edtRdeliver = nullptr, *edtRtrust = nullptr;
    QComboBox* cbxRlenOpr = nullptr;

private:
    std::string ModalFolder() const;
    TfrmMailCheck& form_;
};

} // namespace ui
