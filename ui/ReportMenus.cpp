// The main window's toolbar, view bar, main menu and notification-area menu:
// every item with its caption, in the window's order, bound to its command.
#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include "ui/Pictures.h"
#include "ui/mailtabl.h"

namespace ui {

namespace {

// Fills the main window's two button bars and its menu bar from local tables that pair captions
// with TfrmReport methods, and runs the pop-up menu of the notification area. The bar builders
// store the new buttons in the form's own fields, and a click calls the paired method through a
// lambda. BuildViewBar has to run before BuildMainMenu, because two menu items are connected to
// SpeedButton2 and SpeedButton3. ShowTrayMenu builds its menu anew for every showing, waits for a
// choice and passes the chosen number to TrayCommand.
QToolButton* ToolButton(QWidget* bar, const char* name, const char* caption, int width, ToolbarPicture picture)
{
    auto* b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(caption));
    b->setIcon(ToolbarIcon(picture));
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setFixedSize(width, 55);
    return b;
}

} // namespace

// Places the buttons from left to right in table order, then a stretch, then the banner. The
// button widths add up to 497 pixels; with the left margin of 2 and the banner's 300 the row needs
// 799 pixels before the stretch gets any room.
void TfrmReport::BuildToolBar(QWidget* bar)
{
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 1, 0, 2);
    row->setSpacing(0);
    // button points at the form's own field, so the loop can store the new button there; handler
    // is the method that a click runs.
    struct Item {
        QToolButton** button;
        const char* name;
        const char* caption;
        int width;
        ToolbarPicture picture;
        void (TfrmReport::*handler)();
    };
    const Item items[] = {
        {&sbtnCheckHeader, "sbtnCheckHeader", "查摘要", 79, ToolbarPicture::CheckHeader, &TfrmReport::sbtnCheckHeaderClick},
        {&sbtnCheckBody, "sbtnCheckBody", "查内容", 79, ToolbarPicture::CheckBody, &TfrmReport::sbtnCheckBodyClick},
        {&sbtnStopMail, "sbtnStopMail", "停止", 65, ToolbarPicture::Stop, &TfrmReport::sbtnStopMailClick},
        {&sbtnDeleMail, "sbtnDeleMail", "清除", 79, ToolbarPicture::Delete, &TfrmReport::sbtnDeleMailClick},
        {&TeThemeSpeedButton5, "TeThemeSpeedButton5", "配置", 65, ToolbarPicture::Configure,
         &TfrmReport::TeThemeSpeedButton5Click},
        {&sbtnProp, "sbtnProp", "信件属性", 65, ToolbarPicture::Properties, &TfrmReport::TeThemeSpeedButton6Click},
        {&sbtnMailProg, "sbtnMailProg", "收信", 65, ToolbarPicture::MailProgram, &TfrmReport::sbtnMailProgClick},
    };
    for (const Item& item : items) {
        *item.button = ToolButton(bar, item.name, item.caption, item.width, item.picture);
        // The handler is copied into the lambda because items ends with this function while the
        // clicks come later; capturing item by reference would leave the lambda with a dangling
        // reference.
        connect(*item.button, &QToolButton::clicked, this, [this, handler = item.handler] { (this->*handler)(); });
        row->addWidget(*item.button);
    }
    row->addStretch(1);
    Image1 = new QLabel(bar);
    Image1->setObjectName("Image1");
    Image1->setFixedSize(300, 55);
    Image1->setPixmap(BannerPicture());
    row->addWidget(Image1, 0, Qt::AlignRight | Qt::AlignVCenter);
}

void TfrmReport::BuildViewBar(QWidget* bar)
{
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    struct Item {
        QToolButton** button;
        const char* name;
        const char* caption;
        const char* hint;
        void (TfrmReport::*handler)();
    };
    const Item items[] = {
        {&SpeedButton2, "SpeedButton2", "列表", "以列表方式查看预检结果", &TfrmReport::SpeedButton2Click},
        {&SpeedButton1, "SpeedButton1", "事件", "查看邮件检测过程", &TfrmReport::SpeedButton1Click},
        {&SpeedButton3, "SpeedButton3", "简报", "以简报形式查看预检结果", &TfrmReport::SpeedButton3Click},
    };
    for (const Item& item : items) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(item.name));
        b->setText(QString::fromUtf8(item.caption));
        b->setToolTip(QString::fromUtf8(item.hint));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setFixedSize(78, 22);
        *item.button = b;
        // PressViewButton goes first, so that the handler finds the other two buttons already
        // raised when this one has gone down. The handler runs in either case, also when the click
        // has raised the button.
        connect(b, &QToolButton::clicked, this, [this, b, handler = item.handler] {
            PressViewButton(b);
            (this->*handler)();
        });
        row->addWidget(b);
    }
    row->addStretch(1);
    // setChecked emits toggled but not clicked, so the list button starts down without
    // SpeedButton2Click being run.
    SpeedButton2->setChecked(true);
}

void TfrmReport::PressViewButton(QToolButton* button)
{
    // The click has put the button down or, when it was down, up again; a
    // button going down raises the others of the group.
    if (!button->isChecked())
        return;
    // Raising the others with setChecked emits no clicked signal, so none of their handlers runs.
    for (QToolButton* other : {SpeedButton2, SpeedButton1, SpeedButton3})
        if (other != button)
            other->setChecked(false);
}

// MainMenu1, SpeedButton2 and SpeedButton3 must exist before this is called: the first is filled
// here, the other two are the receivers of the connections at the end.
void TfrmReport::BuildMainMenu()
{
    // An entry with a name but a null handler becomes an item that the loop leaves unconnected.
    struct Entry {
        const char* name;   // nullptr: a separator
        const char* caption;
        void (TfrmReport::*handler)();
    };
    // Adds one top-level menu and its entries. The QMenu and its menu action get the same object
    // name, so a findChild for that name finds one or the other by the type asked for.
    auto menu = [this](const char* name, const char* title, std::initializer_list<Entry> entries) {
        QMenu* m = MainMenu1->addMenu(QString::fromUtf8(title));
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        for (const Entry& e : entries) {
            // This test has to come first: a separator's caption is null as well, and it has no
            // command to connect.
            if (!e.name) {
                m->addSeparator();
                continue;
            }
            QAction* a = m->addAction(QString::fromUtf8(e.caption));
            a->setObjectName(QString::fromLatin1(e.name));
            if (e.handler)
                connect(a, &QAction::triggered, this, [this, handler = e.handler] { (this->*handler)(); });
        }
    };
    const Entry sep{nullptr, nullptr, nullptr};
    menu("N29", "文件",
         {{"N33", "打开列表", &TfrmReport::N33Click},
          {"N34", "保存列表", &TfrmReport::N34Click},
          sep,
          {"N36", "打开简报", &TfrmReport::N36Click},
          {"N37", "保存简报", &TfrmReport::N37Click},
          sep,
          {"N43", "信件属性", &TfrmReport::TeThemeSpeedButton6Click},
          sep,
          {"N45", "退出", &TfrmReport::N45Click}});
    // N49 and N50 carry no handler because they work through the view buttons, which keeps the
    // pressed button and the shown view together.
    menu("N30", "编辑",
         {{"N46", "全部选中", &TfrmReport::N46Click},
          {"N47", "全部不选", &TfrmReport::N47Click},
          sep,
          {"N49", "列表", nullptr},
          {"N50", "简报", nullptr}});
    // N51, N53, N55 and N57 run the same methods as toolbar buttons, so a change to one of those
    // methods shows in both places. N52 has a method of its own and does not go through
    // sbtnDeleMailClick.
    menu("N31", "操作",
         {{"N51", "检查远程邮件", &TfrmReport::sbtnCheckHeaderClick},
          {"N52", "清除远程邮箱邮件", &TfrmReport::N52Click},
          {"N53", "停止", &TfrmReport::sbtnStopMailClick},
          sep,
          {"N55", "启动邮件接收程序", &TfrmReport::sbtnMailProgClick},
          sep,
          {"N57", "配置", &TfrmReport::TeThemeSpeedButton5Click},
          sep,
          {"N60", "清除以前所有邮件检查备份", &TfrmReport::N60Click}});
    menu("N32", "帮助",
         {{"N62", "意见与建议", &TfrmReport::N62Click},
          {"N63", "访问主页", &TfrmReport::N63Click},
          sep,
          {"N64", "查询新版本", &TfrmReport::N64Click},
          {"N2", "升级邮件过滤库", &TfrmReport::N2Click}});
    // The two view items click their view buttons, as the user would.
    connect(MainMenu1->findChild<QAction*>("N49"), &QAction::triggered, SpeedButton2, &QToolButton::click);
    // click() toggles a checkable button and emits clicked, so PressViewButton and the view's
    // handler run as for a mouse click. findChild searches the whole tree under MainMenu1 and so
    // reaches the items, which are children of their menus.
    connect(MainMenu1->findChild<QAction*>("N50"), &QAction::triggered, SpeedButton3, &QToolButton::click);
}

// The number stored in each item is what TrayCommand receives. 0 must stay unused, since
// ShowTrayMenu takes it to mean that nothing was chosen. The menu is also a child of the form, so
// the caller has to destroy it before the form goes.
std::unique_ptr<QMenu> TfrmReport::BuildTrayMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName("TrayMenu");
    const std::pair<int, const char*> items[] = {{102, "预览新邮件"}, {101, "意见反馈"}, {103, "检测新版本"}};
    for (const auto& [id, caption] : items)
        menu->addAction(QString::fromUtf8(caption))->setData(id);
    menu->addSeparator();
    menu->addAction(QStringLiteral("退出"))->setData(100);
    return menu;
}

void TfrmReport::ShowTrayMenu()
{
    std::unique_ptr<QMenu> menu = BuildTrayMenu();
    ++trayMenusShown_;
    QAction* chosen = menu->exec(QCursor::pos());
    // exec returns null when the menu is dismissed without a choice. The number is read now
    // because the action belongs to the menu and is deleted with it.
    const int id = chosen ? chosen->data().toInt() : 0;
    // The menu is destroyed before the command runs, so it does not linger while the command is at
    // work.
    menu.reset();
    if (id)
        TrayCommand(id);
}

} // namespace ui
