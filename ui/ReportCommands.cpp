// The main window's commands: runs, views, list and brief-report files, the
// backup clearing, the trusted senders, the mail program, the configuration,
// the web addresses and the exit.
#include <QAction>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "engine/RuleLists.h"
#include "engine/RunController.h"
#include "engine/SettingsFile.h"
#include "engine/WinReg.h"
#include "platform/ByteText.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "ui/AccountTree.h"
#include "ui/ConfigurationWizard.h"
#include "ui/MailListView.h"
#include "ui/OnlineCommands.h"
#include "ui/QtText.h"
#include "ui/UiServices.h"
#include "ui/mailtabl.h"

namespace ui {

namespace {

const QString kListFilter = QStringLiteral(" 邮件列表 (*.NFL)");
const QString kBriefFilter = QStringLiteral(" 邮件简报 (*.TXT)");

std::string LocalPath(const QString& name) { return QFile::encodeName(name).toStdString(); }
QString FromLocalPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

QString FileError(const char* what, const QString& path, int err)
{
    return QStringLiteral("%1 \"%2\". %3").arg(QString::fromLatin1(what), path, QString::fromLocal8Bit(std::strerror(err)));
}

} // namespace

bool DeletePlainFiles(const std::string& base, const std::string& relative)
{
    return plat::DeletePlainFilesIn(base, relative);
}

// ---- Runs ----

void TfrmReport::sbtnCheckHeaderClick() { runs_->StartSummaryCheck(); }
void TfrmReport::sbtnCheckBodyClick() { runs_->StartContentCheck(); }
void TfrmReport::sbtnStopMailClick()
{
    runs_->Stop();
    // A worker waiting for the user's answer would keep the run going:
    // Stop answers for the user, "No".
    AnswerOpenQuestionsNo();
}
void TfrmReport::sbtnDeleMailClick() { runs_->StartDelete(); }

void TfrmReport::N52Click()
{
    if (sbtnDeleMail->isEnabled())
        sbtnDeleMailClick();
}

// ---- Views and the list ----

void TfrmReport::SpeedButton2Click()
{
    SpeedButton2->setChecked(true);
    ShowPage(0);
}

void TfrmReport::SpeedButton1Click() { ShowPage(2); }

void TfrmReport::SpeedButton3Click()
{
    SpeedButton3->setChecked(true);
    ShowPage(1);
}

void TfrmReport::TeThemeSpeedButton6Click() { lvMailList->lvMailListDblClick(); }
void TfrmReport::N46Click() { lvMailList->CheckAllButFirst(true); }
void TfrmReport::N47Click() { lvMailList->CheckAllButFirst(false); }

// ---- Files ----

namespace {

// Today's date for a proposed file name. The short date's "/" would make a
// folder of the name, so its parts are joined by "-".
QString DateName(const QDateTime& now)
{
    const QDate d = now.date();
    return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day());
}

} // namespace

void TfrmReport::N33Click()
{
    const QString name =
        Services().OpenFileName(this, QStringLiteral("打开列表文件"), FromLocalPath(appDir_), kListFilter);
    if (name.isEmpty())
        return;
    // The deleting workers file the rows they find: the list stays.
    if (runs_->DeleteRunActive())
        return;
    rows_.LoadMailList(LocalPath(name), true);
}

void TfrmReport::N34Click()
{
    const QString name = Services().SaveFileName(this, QStringLiteral("保存列表文件"), FromLocalPath(appDir_),
                                                 kListFilter, DateName(Services().Now()) + QStringLiteral(".NFL"));
    if (name.isEmpty())
        return;
    if (const int err = rows_.SaveMailListAs(LocalPath(name)))
        Services().ErrorBox(this, FileError("Cannot save file", name, err));
}

void TfrmReport::N36Click()
{
    const QString name =
        Services().OpenFileName(this, QStringLiteral("打开简报文件"), FromLocalPath(appDir_), kBriefFilter);
    if (name.isEmpty())
        return;
    std::string bytes;
    errno = 0;
    if (!plat::ReadWholeFile(LocalPath(name), bytes)) {
        Services().ErrorBox(this, FileError("Cannot open file", name, errno ? errno : ENOENT));
        return;
    }
    // Every line is shown, a NUL byte as a blank: a file that is no text
    // shows what it can, and the user is told what it is.
    QStringList lines;
    for (std::string_view line : SplitByteLines(bytes))
        lines << FromGbkShown(line);
    // A report still waiting for its page is replaced, not shown later.
    briefPending_ = false;
    std::string().swap(pendingBrief_);
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    if (bytes.find('\0') != std::string::npos)
        Services().Inform(this, QStringLiteral("“%1”不是文本文件：无法显示的字节显示为空格。").arg(name),
                          QStringLiteral("注意"));
}

void TfrmReport::N37Click()
{
    const QString name = Services().SaveFileName(this, QStringLiteral("保存简报文件"), FromLocalPath(appDir_),
                                                 kBriefFilter, DateName(Services().Now()) + QStringLiteral(".TXT"));
    if (name.isEmpty())
        return;
    // Each line of the memo followed by CR LF, in the program's code page.
    std::string bytes;
    const QStringList lines = BriefReportText().split(QLatin1Char('\n'));
    for (const QString& line : lines)
        bytes += ToGbk(line) + "\r\n";
    // A save that fails (a full disk) leaves no partial report behind.
    errno = 0;
    if (!plat::WriteFileAtomic(LocalPath(name), bytes, plat::ReplaceTarget::UserChosen))
        Services().ErrorBox(this, FileError("Cannot save file", name, errno ? errno : EIO));
}

void TfrmReport::N60Click()
{
    // The deleting workers write into the backup folder and file the rows.
    if (runs_->DeleteRunActive())
        return;
    // A link in the place of either folder is replaced by a real folder,
    // never followed: the files deleted are those of the folder itself.
    plat::EnsureRealFolder(appDir_ + "tmp", false);
    plat::EnsureRealFolder(appDir_ + "tmp/deleted", false);
    if (!DeletePlainFiles(appDir_, "tmp/deleted"))
        return;
    rows_.Clear();
}

// ---- Trusted senders and the mail program ----

void TfrmReport::TrustUnmarkedSenders()
{
    settings::SettingsFileGuard hold(settings::SettingsFileLock());
    std::vector<std::string> senders;
    for (const MailListRow& row : rows_.Rows()) {
        if (row.SubItems[siVerdict] == "Yes" || row.SubItems[siSize].find('!') != std::string::npos)
            continue;
        // A blank sender would be a rule that says nothing.
        std::string sender = plat::Trim(row.SubItems[siFrom]);
        if (!sender.empty())
            senders.push_back(std::move(sender));
    }
    if (senders.empty())
        return;
    try {
        // A filter merge running meanwhile waits, and is not overwritten.
        std::lock_guard<std::recursive_mutex> hold(settings::SettingsFileLock());
        plat::IniFile ini(IniPath());
        plat::IniBatch batch(ini);
        for (const std::string& sender : senders)
            WriteRuleLine(ini, settings::kRuleTrust, sender);
        batch.Commit();
    } catch (const std::exception& e) {
        Services().ErrorBox(this, FromGbk(e.what()));
    }
}

bool ResolveMailProgram(const QString& setting, const QString& appDir, QString& program, QStringList& arguments)
{
    const auto executable = [&](const QString& name) -> QString {
        const QString path = QFileInfo(name).isAbsolute() ? name : appDir + name;
        const QFileInfo info(path);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    };
    arguments.clear();
    // A path that names an executable as it stands, blanks and all.
    if (setting.contains(QLatin1Char('/'))) {
        program = executable(setting);
        if (!program.isEmpty())
            return true;
    }
    // Otherwise a program and its arguments, split as a shell would split
    // them but without one: nothing in the setting is run as a command.
    QStringList parts = QProcess::splitCommand(setting);
    if (parts.isEmpty())
        return false;
    const QString name = parts.takeFirst();
    program = name.contains(QLatin1Char('/')) ? executable(name) : QStandardPaths::findExecutable(name);
    if (program.isEmpty())
        return false;
    arguments = parts;
    return true;
}

void TfrmReport::sbtnMailProgClick()
{
    const std::string setting = plat::Trim(plan_.MailProg);
    if (setting.empty())
        return;
    if (!Services().AskOkCancel(this, QStringLiteral("是否运行邮件接收程序?"), QStringLiteral("提醒")))
        return;
    TrustUnmarkedSenders();
    QString program;
    QStringList arguments;
    // The setting is GBK like every settings value; only the program folder
    // is a path as the file system spells it.
    const QString command = FromGbk(setting);
    // Started in its own folder, as the shell starts it.
    if (ResolveMailProgram(command, FromLocalPath(appDir_), program, arguments)
        && Services().StartProgram(program, arguments, program.left(program.lastIndexOf(QLatin1Char('/')) + 1)))
        return;
    Services().Inform(this, QStringLiteral("无法启动邮件接收程序：") + command, QStringLiteral("提醒"));
}

// ---- Configuration ----

void TfrmReport::TeThemeSpeedButton5Click()
{
    std::unique_ptr<QDialog> wizard = std::move(frmMailCheck_);
    if (!wizard)
        wizard = MakeConfigurationWizard(this);
    Services().RunModal(*wizard);
    {
        const plat::IniFile ini(IniPath());
        LoadMailPlan(plan_, ini);
    }
    wizard.reset();
    TreeView1->BuildAccountTree(false);
}

// ---- Web addresses and online commands ----

std::string TfrmReport::WebSetting(const char* key) const
{
    const plat::IniFile ini(IniPath());
    return plat::Trim(ini.ReadString(settings::kWeb, key, ""));
}

namespace {

// A web page address of the settings: http and https only.
QUrl WebPage(const std::string& address)
{
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return {};
    return url;
}

} // namespace

void TfrmReport::N62Click()
{
    const std::string address = WebSetting(settings::kFeedbackMailAddress);
    if (address.empty())
        return;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(FromGbk(address));
    url.setQuery(QStringLiteral("subject=about Quillrane"));
    OpenAddress(url, FromGbk(address));
}

void TfrmReport::N63Click()
{
    const QUrl url = WebPage(WebSetting(settings::kHomePageUrl));
    if (url.isValid())
        OpenAddress(url, url.toString());
}

void TfrmReport::OpenAddress(const QUrl& url, const QString& shown)
{
    if (Services().OpenUrl(url))
        return;
    const bool mail = url.scheme() == QLatin1String("mailto");
    Services().Inform(this,
                      (mail ? QStringLiteral("无法启动邮件程序。邮件地址：") : QStringLiteral("无法启动网页浏览器。网址："))
                          + shown,
                      QStringLiteral("提醒"));
}

void TfrmReport::N64Click() { StartVersionCheck(*this); }
void TfrmReport::N2Click() { StartFilterUpdate(*this); }

void TfrmReport::N45Click()
{
    quitRequested_ = true;
    close();
}

void TfrmReport::TrayCommand(int id)
{
    switch (id) {
    case 100:
        N45Click();
        break;
    case 101: {
        const QUrl url = WebPage(WebSetting(settings::kFeedbackPageUrl));
        if (url.isValid())
            OpenAddress(url, url.toString());
        break;
    }
    case 102:
        sbtnCheckHeaderClick();
        break;
    case 103:
        N64Click();
        break;
    default:
        break;
    }
}

} // namespace ui
