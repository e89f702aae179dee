#pragma once
// What the runs of the engine hand to the main window. The Qt main window
// implements it; the tests implement it with recorders. Every call is made on
// the main thread, and none of them may block waiting for the user: the
// yes/no question answers through its callback, so two workers can ask at
// once and the window stays usable meanwhile.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One account node of the account tree (a child of the root).
struct TAccountNode {
    std::string caption;
    int childCount = 0;     // its category children
};

// The account tree as the category counts need it: the root's children in
// order, and the main window's two account lists (same index, same account).
struct TAccountTreeView {
    std::vector<TAccountNode> nodes;
    std::vector<std::string> accountCaptions;
    std::vector<std::string> accountIds;
};

// Status bar panels a run writes.
enum : int { kPanelAccounts = 0, kPanelMails = 1, kPanelSize = 2, kPanelStatus = 4 };

class MainWindowPort {
public:
    virtual ~MainWindowPort() = default;

    // Status bar and event log.
    virtual void SetStatusPanel(int panel, const std::string& text) = 0;
    virtual void AppendEventLog(const std::string& line) = 0;
    virtual void ClearEventLog() = 0;

    // Account tree: the category children's captions.
    virtual TAccountTreeView AccountTree() = 0;
    virtual void SetCategoryCaption(int node, int child, const std::string& caption) = 0;

    // The brief report's lines, replacing the earlier ones; the texts they
    // view live for the call only. The page shown is not changed.
    virtual void SetBriefReport(const std::vector<std::string_view>& lines) = 0;

    // Enabled state of the commands.
    virtual void SetCheckCommandsEnabled(bool enabled) = 0;
    virtual void SetDeleteCommandEnabled(bool enabled) = 0;

    // A message box with one OK button; ownedByMainWindow false for a box
    // without owner.
    virtual void ShowMessage(const std::string& text, const std::string& caption, bool ownedByMainWindow) = 0;
    // A yes/no question without owner window. answer runs later on the main
    // thread, exactly once (false when the box is closed otherwise).
    virtual void AskYesNo(const std::string& text, const std::string& caption,
                          std::function<void(bool yes)> answer) = 0;

    // Shows the main window and puts it on top without activating it.
    virtual void BringUpWithoutActivating() = 0;
    virtual void UpdateTrayIcon(const std::string& tip, bool useImage, int index) = 0;
};
