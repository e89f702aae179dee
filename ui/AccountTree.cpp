/*
 * Builds the account tree from the settings file and turns the choice of a node into a reload of
 * the mail list. BuildAccountTree fills accountIds_ and accountCaptions_ in step, then adds the
 * nodes; choosing one fires currentItemChanged, which runs TreeView1Change, and StemOf leads from
 * an account caption back to the id behind the file names. A node holds its caption twice, as
 * display text and as GBK bytes, and the two have to change together. Host callbacks that are not
 * set are skipped, so SetHost belongs before the first build.
 */
#include "ui/AccountTree.h"

#include <QHeaderView>

#include "engine/MailListRecord.h"
#include "engine/SettingsFile.h"
#include "platform/ByteText.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "ui/Pictures.h"
#include "ui/QtText.h"

namespace ui {

namespace {

// The item data role for the caption's GBK bytes. NodeCaption reads these, so a lookup does not
// depend on converting the display text back.
constexpr int kGbkRole = Qt::UserRole + 1;

const char* const kRoot = "所有邮箱";
// The category nodes under an account, in order, with their pictures.
const struct {
    // The position in this array is the child index that SetCategoryCaption takes, so a new order
    // here must be matched by whoever passes that index.
    const char* name;
    int picture;
} kCategories[4] = {{"友好邮件", 2}, {"可疑邮件", 3}, {"垃圾邮件", 4}, {"已猎杀邮件", 7}};

bool Listed(const std::vector<std::string>& list, const std::string& text, std::size_t* at = nullptr)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (plat::SameIniName(list[i], text)) {
            if (at)
                *at = i;
            return true;
        }
    return false;
}

std::vector<std::string> AccountKeys(const std::string& iniPath)
{
    const plat::IniFile ini(iniPath);
    return ini.ReadSection(settings::kAccount);
}

} // namespace

TAccountTree::TAccountTree(MailListModel& rows, std::string appDir, QWidget* parent)
    : QTreeWidget(parent), rows_(rows), appDir_(std::move(appDir))
{
    setObjectName("TreeView1");
    setHeaderHidden(true);
    setColumnCount(1);
    setIndentation(19);
    // Choosing a node expands nothing by itself; a double click opens or
    // closes it as in every tree.
    setAutoExpandDelay(-1);
    setExpandsOnDoubleClick(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { TreeView1Change(current); });
}

std::string TAccountTree::NodeCaption(const QTreeWidgetItem* node)
{
    if (!node)
        return {};
    const QByteArray gbk = node->data(0, kGbkRole).toByteArray();
    return std::string(gbk.constData(), static_cast<std::size_t>(gbk.size()));
}

// Without a parent the node becomes a top-level item; either way the tree owns it from then on.
QTreeWidgetItem* TAccountTree::AddNode(QTreeWidgetItem* parent, const std::string& captionGbk, int picture, bool first)
{
    auto* node = new QTreeWidgetItem();
    node->setText(0, FromGbk(captionGbk));
    node->setData(0, kGbkRole, QByteArray(captionGbk.data(), static_cast<qsizetype>(captionGbk.size())));
    node->setIcon(0, QIcon(TreePicture(picture)));
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (!parent)
        addTopLevelItem(node);
    else if (first)
        parent->insertChild(0, node);
    else
        parent->addChild(node);
    return node;
}

// A value without "]" is used whole. Suffixes pile up on the caption: with "Work" and "Work[1]"
// taken, a further "Work" becomes "Work[1]" and then "Work[1][2]". Captions are told apart by the
// INI name comparison, the same one StemOf uses to find the id again.
std::string TAccountTree::MakeCaption(const std::string& value, const std::string& accountId,
                                      const std::vector<std::string>& taken)
{
    const std::size_t close = value.find(']');
    std::string caption = close == std::string::npos ? value : value.substr(close + 1);
    if (plat::Trim(caption).empty())
        caption = accountId;
    for (int j = 1; Listed(taken, caption); ++j)
        caption += "[" + std::to_string(j) + "]";
    return caption;
}

void TAccountTree::BuildAccountTree(bool openWizardIfEmpty)
{
    accountIds_.clear();
    accountCaptions_.clear();
    const std::string iniPath = appDir_ + "wendrake.ini";
    std::vector<std::string> keys = AccountKeys(iniPath);
    if (openWizardIfEmpty && keys.empty() && host_.configure) {
        host_.configure();
        keys = AccountKeys(iniPath);
        // The configuration command rebuilds the tree itself and so fills both lists. Without this
        // second clearing the accounts would be entered twice and the repeated captions would get
        // suffixes.
        accountIds_.clear();
        accountCaptions_.clear();
    }

    // The list is not told about the nodes going: clearing the tree makes no
    // node current for a moment, and that change is ignored.
    clear();
    QTreeWidgetItem* root = AddNode(nullptr, plat::Gbk(kRoot), 1, false);
    {
        const plat::IniFile ini(iniPath);
        for (const std::string& key : keys) {
            const std::string value = plat::Trim(ini.ReadString(settings::kAccount, key, ""));
            // With the key "joe{1}" and the value "srv[2]Work" the user is "joe", the server "srv"
            // and the caption "Work". A missing brace or bracket leaves the user or server empty.
            const std::size_t bracket = value.find('[');
            const std::string server = bracket == std::string::npos ? std::string() : value.substr(0, bracket);
            const std::string trimmedKey = plat::Trim(key);
            const std::size_t brace = trimmedKey.find('{');
            const std::string user = brace == std::string::npos ? std::string() : trimmedKey.substr(0, brace);
            const std::string id = AccountId(user, server);
            accountIds_.push_back(id);
            accountCaptions_.push_back(MakeCaption(value, id, accountCaptions_));
            AddNode(root, accountCaptions_.back(), 14, true);
        }
    }
    for (int i = 0; i < root->childCount(); ++i)
        for (const auto& category : kCategories)
            AddNode(root->child(i), plat::Gbk(category.name), category.picture, false);
    // This fires TreeView1Change for the root, so a rebuild also loads all.rec unless a run is
    // active.
    setCurrentItem(root);
    expandAll();
}

std::string TAccountTree::StemOf(const std::string& accountCaption) const
{
    std::size_t at = 0;
    // A caption that is not in the list is taken as the id itself.
    const std::string id = Listed(accountCaptions_, accountCaption, &at) && at < accountIds_.size()
        ? accountIds_[at]
        : accountCaption;
    return AccountStemFromId(id);
}

void TAccountTree::TreeView1Change(QTreeWidgetItem* node)
{
    // Tested before rows_.Clear(), so during a run the list keeps its rows.
    if (!node || (host_.runActive && host_.runActive()))
        return;
    rows_.Clear();
    const QString caption = node->text(0);
    const std::string captionGbk = NodeCaption(node);
    const std::string tmp = appDir_ + "tmp/";
    auto show = [this](const QString& label, const QString& status) {
        if (host_.showListCaption)
            host_.showListCaption(label);
        if (host_.showStatus)
            host_.showStatus(status);
    };
    const char* category = nullptr;
    std::string file;
    // The first name the caption holds decides; the counts do not disturb it.
    for (const auto& [name, ext] : {std::pair{"垃圾邮件", ".spa"}, std::pair{"已猎杀邮件", ".del"},
                                    std::pair{"友好邮件", ".new"}, std::pair{"可疑邮件", ".sha"}})
        if (caption.contains(QString::fromUtf8(name))) {
            category = name;
            file = ext;
            break;
        }
    if (category) {
        const std::string account = NodeCaption(node->parent());
        show(FromGbk(account) + QStringLiteral("→") + caption, QStringLiteral("当前设置：查看信箱为 ") + FromGbk(account));
        const std::string stem = StemOf(account);
        // With the stem "x", .del leads to tmp/deleted/x.del and .spa to tmp/x.spa, both under
        // appDir_.
        const std::string folder = file == ".del" ? tmp + "deleted/" : tmp;
        rows_.LoadMailList(folder + stem + file, true);
        return;
    }
    if (caption == QString::fromUtf8(kRoot)) {
        show(QString::fromUtf8(kRoot), QStringLiteral("当前设置为查看所有信箱"));
        rows_.LoadMailList(tmp + "all.rec", true);
        return;
    }
    show(caption, QStringLiteral("当前设置：查看信箱为 ") + caption);
    const std::string stem = StemOf(captionGbk);
    // An account node shows its .new and .spa files together; .sha and .del are reached through
    // the category nodes.
    rows_.LoadMailList(tmp + stem + ".new", false);
    rows_.LoadMailList(tmp + stem + ".spa", false);
}

TAccountTreeView TAccountTree::PortView() const
{
    TAccountTreeView view;
    // The nodes run from top to bottom but the two lists follow the settings file, so of three
    // accounts node 0 pairs with list index 2. Before the first build there is no root and the
    // view stays empty.
    if (QTreeWidgetItem* root = Root())
        for (int i = 0; i < root->childCount(); ++i)
            view.nodes.push_back({NodeCaption(root->child(i)), root->child(i)->childCount()});
    view.accountCaptions = accountCaptions_;
    view.accountIds = accountIds_;
    return view;
}

void TAccountTree::SetCategoryCaption(int node, int child, const std::string& captionGbk)
{
    QTreeWidgetItem* root = Root();
    // Positions outside the tree are ignored, such as ones kept from before a rebuild with fewer
    // accounts.
    if (!root || node < 0 || node >= root->childCount())
        return;
    QTreeWidgetItem* account = root->child(node);
    if (child < 0 || child >= account->childCount())
        return;
    QTreeWidgetItem* item = account->child(child);
    item->setText(0, FromGbk(captionGbk));
    item->setData(0, kGbkRole, QByteArray(captionGbk.data(), static_cast<qsizetype>(captionGbk.size())));
}

} // namespace ui
