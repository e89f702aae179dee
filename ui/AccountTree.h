#pragma once
// The account tree TreeView1 on the left of the list page: the root "所有邮箱",
// one node per POP3 account of the settings file (the last account on top)
// and four category nodes under each. Choosing a node fills the mail list
// from the node's mail-list files. The two account lists (ids and captions,
// index for index) are rebuilt with it; the checking workers' category
// counts reach the category captions through the main window.
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "engine/MailListModel.h"
#include "engine/MainWindowPort.h"

namespace ui {

class TAccountTree : public QTreeWidget {
    Q_OBJECT
public:
    // What the tree needs of the main window.
    struct Host {
        // A check or delete run is going: the list is not replaced.
        std::function<bool()> runActive;
        // The configuration command (it rebuilds the tree itself).
        std::function<void()> configure;
        // The label above the list, and status panel 3.
        std::function<void(const QString&)> showListCaption;
        std::function<void(const QString&)> showStatus;
    };

    TAccountTree(MailListModel& rows, std::string appDir, QWidget* parent = nullptr);
    void SetHost(Host host) { host_ = std::move(host); }

    // Rebuilds the account lists and the tree from the settings file; with
    // openWizardIfEmpty the configuration command runs first when the file
    // has no account.
    void BuildAccountTree(bool openWizardIfEmpty);
    // Fills the mail list for the node (nothing during a run or for none).
    void TreeView1Change(QTreeWidgetItem* node);

    const std::vector<std::string>& AccountIds() const { return accountIds_; }
    const std::vector<std::string>& AccountCaptions() const { return accountCaptions_; }
    QTreeWidgetItem* Root() const { return topLevelItemCount() ? topLevelItem(0) : nullptr; }
    // A node's caption as GBK bytes.
    static std::string NodeCaption(const QTreeWidgetItem* node);

    // The tree as the category counts need it.
    TAccountTreeView PortView() const;
    void SetCategoryCaption(int node, int child, const std::string& captionGbk);

    // The caption of an account entry (text after the first "]" when not
    // blank, else the id), made unique against the captions so far.
    static std::string MakeCaption(const std::string& value, const std::string& accountId,
                                   const std::vector<std::string>& taken);

private:
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const std::string& captionGbk, int picture, bool first);
    std::string StemOf(const std::string& accountCaption) const;

    MailListModel& rows_;
    std::string appDir_;
    Host host_;
    std::vector<std::string> accountIds_;
    std::vector<std::string> accountCaptions_;
};

} // namespace ui
