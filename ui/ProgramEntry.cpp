#include "ui/ProgramEntry.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>

#include "engine/RunController.h"
#include "ui/CommandScript.h"
#include "ui/ConfigurationWizard.h"
#include "ui/Pictures.h"
#include "platform/Files.h"
#include "ui/SingleInstance.h"
#include "ui/mailtabl.h"

namespace ui {

void InstallFontSubstitutes()
{
    // The order is the order of preference among the substitutes.
    const QStringList song = {QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL SungtiL GB"),
                              QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Serif CJK SC")};
    for (const char* name : {"宋体", "新宋体", "SimSun", "NSimSun"})
        QFont::insertSubstitutions(QString::fromUtf8(name), song);
}

bool LoadQtTranslation(QTranslator& translator)
{
    // The interface speaks Chinese whatever the machine's locale.
    return translator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

int ProgramEntry(int argc, char** argv)
{
    // Another instance runs: end at once, without a window or a word.
    TSingleInstance instance("Wendrake");
    if (instance.AlreadyRunning())
        return 0;
    // Two copies on one program folder would empty each other's tmp: the
    // folder's own lock holds also when the two were started with different
    // temporary folders.
    TSingleInstance folder = TSingleInstance::ForFolder(plat::AppDir());
    if (folder.AlreadyRunning())
        return 0;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillrane"));
    QApplication::setWindowIcon(ProgramIcon());
    // The program ends by Exit, not when its last window is hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFontSubstitutes();
    QTranslator qtTexts;
    if (LoadQtTranslation(qtTexts))
        QApplication::installTranslator(&qtTexts);

    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();

    TfrmReport window;
    QObject::connect(
        &window, &TfrmReport::Exited, &app,
        [&window] {
            // A run still going is not awaited: its workers end with the
            // process, and nothing they read is torn down before.
            if (window.Runs().Busy()) {
                std::fflush(nullptr);
                std::_Exit(0);
            }
            QApplication::quit();
        },
        Qt::QueuedConnection);
    window.FormCreate(arguments);
    window.SetStartupWizard(MakeConfigurationWizard(&window));
    if (!window.StartHidden())
        window.show();
    if (const char* script = std::getenv("QUILLRANE_UI_SCRIPT"); script && *script)
        RunCommandScript(window, QString::fromLocal8Bit(script));
    QApplication::exec();
    return 0;
}

} // namespace ui
