// The shell's small pieces: the single-instance guard, the splash window,
// the form base's notification-area helpers and maximise flag, and the
// message box shown for real.
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/CodePage.h"
#include "tests/ui/FakeUiServices.h"
#include "ui/Dialog.h"
#include "ui/ProgramEntry.h"
#include "ui/QtText.h"
#include "ui/SingleInstance.h"
#include "ui/custForm.h"
#include "ui/logo.h"

namespace {

// Three guards of one name live together in the inner block, and the block's end destroys them.
// The guard built afterwards must then find the name free, which shows that the lock is tied to
// the object's lifetime and not to the process.
TEST(SingleInstance, ASecondHolderFindsTheFirstAndTheLockGoesWithIt)
{
    {
        ui::TSingleInstance first("QuillraneTest");
        EXPECT_FALSE(first.AlreadyRunning());
        // Both guards stand in the same process, so the lock has to exclude a second object and
        // not just a second process.
        ui::TSingleInstance second("QuillraneTest");
        EXPECT_TRUE(second.AlreadyRunning());
        // The first is untouched by the second's try.
        ui::TSingleInstance third("QuillraneTest");
        EXPECT_TRUE(third.AlreadyRunning());
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        // This must stop the test: the next line hands the pointer to rfind, which may not be
        // given null.
        ASSERT_NE(runtime, nullptr);
        // With start position 0, rfind can match only at the beginning, so a result of 0 means
        // that the path starts with the runtime directory.
        EXPECT_EQ(first.LockPath().rfind(runtime, 0), 0u) << first.LockPath();
    }
    ui::TSingleInstance again("QuillraneTest");
    EXPECT_FALSE(again.AlreadyRunning());
}

// A hard-link backup of the program folder shares its lock file: the lock
// is still the one file every start takes, and the backup's name for it
// stays.
TEST(SingleInstance, AHardLinkedFolderLockStillKeepsASecondCopyOut)
{
    char templ[] = "/tmp/qr-lock-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const std::string dir = std::string(templ) + "/";
    {
        ui::TSingleInstance first = ui::TSingleInstance::ForFolder(dir);
        ASSERT_FALSE(first.AlreadyRunning());
        std::filesystem::create_hard_link(first.LockPath(), dir + "backup.lock");
        for (int later = 0; later < 2; ++later)
            EXPECT_TRUE(ui::TSingleInstance::ForFolder(dir).AlreadyRunning()) << later;
        EXPECT_TRUE(std::filesystem::equivalent(first.LockPath(), dir + "backup.lock"));
    }
    EXPECT_FALSE(ui::TSingleInstance::ForFolder(dir).AlreadyRunning());
    std::filesystem::remove_all(templ);
}

TEST(Splash, FixedSizeWithoutFrameAndCentredOverTheMainWindow)
{
    QWidget main;
    // By QRect's arithmetic a 278 x 128 window centred over this one, if it has no frame, starts
    // at (461, 336), and both centres are (599, 399). The tolerance of 2 below leaves room for
    // rounding.
    main.setGeometry(300, 200, 600, 400);
    main.show();
    ui::TfrmLogo logo(&main);
    logo.ShowNow();
    EXPECT_TRUE(logo.isVisible());
    EXPECT_EQ(logo.size(), QSize(278, 128));
    EXPECT_TRUE(logo.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(logo.windowTitle(), QStringLiteral("Quillrane"));
    EXPECT_EQ(logo.Image1->geometry(), QRect(0, 0, 278, 128));
    ASSERT_NE(logo.Image1->pixmap().isNull(), true);
    EXPECT_LE((logo.geometry().center() - main.frameGeometry().center()).manhattanLength(), 2);
    // The size is fixed, so an explicit resize must be held to it as well.
    logo.resize(500, 500);
    EXPECT_EQ(logo.size(), QSize(278, 128));
    // Chinese renders: a grab of a Chinese label is not just its background.
    QLabel label(QString::fromUtf8("邮件检测报告"));
    QFont f(QString::fromUtf8("宋体"));
    f.setPixelSize(12);
    label.setFont(f);
    label.resize(100, 20);
    const QImage shot = label.grab().toImage();
    // Pixels darker than grey 100 count as ink. The label has 100 x 20 = 2000 pixels, and a bare
    // light background would add nothing.
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 40);
}

// Qt's own texts (the standard buttons, the file dialogs) speak the
// interface's language.
TEST(QtTranslation, TheStandardButtonsReadChinese)
{
    QTranslator qtTexts;
    ASSERT_TRUE(ui::LoadQtTranslation(qtTexts)) << "qtbase_zh_CN is missing (apt-get install qt6-translations-l10n)";
    QCoreApplication::installTranslator(&qtTexts);
    QMessageBox box(QMessageBox::Question, "Warning!", "text", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    const QString yes = box.button(QMessageBox::Yes)->text();
    const QString cancel = box.button(QMessageBox::Cancel)->text();
    QCoreApplication::removeTranslator(&qtTexts);
    EXPECT_TRUE(yes.startsWith(QStringLiteral("是"))) << yes.toStdString();
    EXPECT_TRUE(cancel.startsWith(QStringLiteral("取消"))) << cancel.toStdString();
}

// Counts the restores and makes the base's tray handler and icon reachable, so that a test can
// deliver tray callbacks without a real notification area.
class CountingForm : public ui::TCustForm {
public:
    CountingForm() : TCustForm(BorderStyle::Sizeable) {}
    int restores = 0;
    bool nest = false;
    void RestoreCustForm() override
    {
        // Counted before the nested callback is sent. A callback that got through would come back
        // here and be counted again; since nest stays set, the recursion would not end.
        ++restores;
        // A callback arriving while this one is handled is dropped.
        if (nest)
            HandleTrayCallback(QSystemTrayIcon::Trigger);
        TCustForm::RestoreCustForm();
    }
    using TCustForm::HandleTrayCallback;
    QSystemTrayIcon* Icon() const { return TrayIcon(); }
};

TEST(CustForm, TrayHelpersAddChangeAndRemoveTheIcon)
{
    uitest::Fake().Reset();
    uitest::Fake().trayAvailable = true;
    {
        CountingForm form;
        ASSERT_TRUE(form.Addtray(plat::Gbk("新到邮件") + std::string(100, 'x')));
        EXPECT_TRUE(form.TrayAdded());
        ASSERT_NE(form.Icon(), nullptr);
        EXPECT_EQ(ui::ToGbk(form.Icon()->toolTip()).size(), 63u);
        form.modifyTray("second");
        EXPECT_EQ(form.Icon()->toolTip(), QStringLiteral("second"));
        form.hide();
        form.nest = true;
        form.HandleTrayCallback(QSystemTrayIcon::Trigger);
        EXPECT_EQ(form.restores, 1);
        EXPECT_TRUE(form.isVisible());
        form.HandleTrayCallback(QSystemTrayIcon::Context);   // right click: the base does nothing
        EXPECT_EQ(form.restores, 1);
        // Removed from within the icon's own click handler (Exit from its
        // menu), the icon outlives the handler and goes afterwards.
        QPointer<QSystemTrayIcon> icon = form.Icon();
        bool aliveInHandler = false;
        QObject::connect(icon, &QSystemTrayIcon::activated, &form, [&] {
            EXPECT_TRUE(form.removetray());
            aliveInHandler = !icon.isNull();
        });
        emit icon->activated(QSystemTrayIcon::Context);
        EXPECT_TRUE(aliveInHandler);
        EXPECT_EQ(form.Icon(), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(icon.isNull());
        EXPECT_FALSE(form.TrayAdded());
        EXPECT_FALSE(form.removetray());
        form.modifyTray("no icon: ignored");
    }
    uitest::Fake().Reset();
}

TEST(CustForm, TheMaximiseFlagFollowsTheWindow)
{
    using F = ui::TCustForm;
    F form(F::BorderStyle::Sizeable);
    form.resize(300, 200);
    form.show();
    form.PressCaptionButton(F::CaptionButton::MaxRestore);
    EXPECT_TRUE(form.Maximized());
    // Minimised: the flag keeps the state the window comes back to.
    form.showMinimized();
    EXPECT_TRUE(form.Maximized());
    // Restored to normal by other means: the flag follows the window.
    form.showNormal();
    EXPECT_FALSE(form.Maximized());
    form.CaptionDoubleClick(10, 5);
    EXPECT_TRUE(form.Maximized());
    form.CaptionDoubleClick(form.width() - 3 * F::ButtonWidth - 8, 5);   // on the buttons: nothing
    EXPECT_TRUE(form.Maximized());

    F dialog(F::BorderStyle::Dialog);
    dialog.resize(300, 200);
    dialog.CaptionDoubleClick(10, 5);
    EXPECT_FALSE(dialog.Maximized());
    EXPECT_FALSE(dialog.HasCaptionButton(F::CaptionButton::MaxRestore));
}

TEST(MessageBox, ShownForRealItWrapsLongTextKeepsItsSizeAndClosesByItsButton)
{
    for (int round = 0; round < 2; ++round) {
        ui::TfrmAbout box;
        box.setWindowTitle(round == 0 ? QStringLiteral("first") : QStringLiteral("second"));
        box.SetText(QString(400, QLatin1Char('w')).replace(QLatin1Char('w'), QStringLiteral("word ")));
        bool sawIt = false;
        QTimer::singleShot(30, &box, [&] {
            sawIt = box.isVisible() && box.windowTitle() == (round == 0 ? QStringLiteral("first") : QStringLiteral("second"));
            EXPECT_EQ(box.ClientSize(), QSize(205, 129));
            EXPECT_EQ(box.Label1->size(), QSize(172, 60));
            EXPECT_TRUE(box.Label1->wordWrap());
            if (round == 0)
                QTest::mouseClick(box.dxButton1, Qt::LeftButton);
            else
                box.close();
        });
        box.ShowModal();
        EXPECT_TRUE(sawIt);
        EXPECT_FALSE(box.isVisible());
    }
}

} // namespace
