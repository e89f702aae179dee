// The Qt services the program runs with.
#include <QCoreApplication>
#include <algorithm>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QSystemTrayIcon>

#include "ui/Dialog.h"
#include "ui/UiServices.h"

namespace ui {

namespace {

// An information box whose text, however long (a version notice comes from
// the web), keeps the box on the screen.
QMessageBox* InformationBox(QWidget* owner, const QString& text, const QString& caption)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, caption, QString(), QMessageBox::Ok, owner);
    box->setTextFormat(Qt::PlainText);
    QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    const QFontMetrics metrics(box->font());
    // Narrower than the width at which the box starts to wrap by itself,
    // and short enough to leave room for the caption and the button.
    const int width = std::max(std::min(area.width() / 2, 500) - 80, 120);
    const int lines = std::max((area.height() * 2 / 3) / std::max(metrics.lineSpacing(), 1), 3);
    box->setText(FitBoxText(text, metrics, width, lines));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    return box;
}

class QtUiServices : public UiServices {
public:
    void MessageBox(QWidget* owner, const QString& text, const QString& caption) override
    {
        TfrmAbout box(owner);
        box.setWindowTitle(caption);
        box.SetText(text);
        box.ShowModal();
    }

    void Inform(QWidget* owner, const QString& text, const QString& caption) override
    {
        InformationBox(owner, text, caption)->open();
    }

    void InformThen(QWidget* owner, const QString& text, const QString& caption,
                    std::function<void()> closed) override
    {
        QMessageBox* box = InformationBox(owner, text, caption);
        QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)](int) { closed(); });
        box->show();
    }

    bool AskOkCancel(QWidget* owner, const QString& text, const QString& caption) override
    {
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok | QMessageBox::Cancel, owner);
        box.setTextFormat(Qt::PlainText);
        // Esc or closing the window counts as Cancel and gives false.
        return box.exec() == QMessageBox::Ok;
    }

    QDialog* AskYesNoLater(QWidget* owner, const QString& text, const QString& caption,
                           std::function<void(bool)> answer) override
    {
        auto* box =
            new QMessageBox(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        // finished comes exactly once, whichever way the box is closed.
        QObject::connect(box, &QMessageBox::finished, box, [box, answer = std::move(answer)](int) {
            answer(box->clickedButton() == box->button(QMessageBox::Yes));
        });
        box->show();
        return box;
    }

    void ErrorBox(QWidget* owner, const QString& text) override
    {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Quillrane"), text, QMessageBox::Ok, owner);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }

    int RunModal(QDialog& dialog) override { return dialog.exec(); }

    QString OpenFileName(QWidget* owner, const QString& title, const QString& dir, const QString& filter) override
    {
        return QFileDialog::getOpenFileName(owner, title, dir, filter);
    }

    QString SaveFileName(QWidget* owner, const QString& title, const QString& dir, const QString& filter,
                         const QString& proposedName) override
    {
        QString start = dir;
        // Folder "/home/mail" and name "a.TXT" start the dialog at "/home/mail/a.TXT". Without a
        // name it starts in the folder, without a folder at the bare name.
        if (!proposedName.isEmpty())
            start = dir.isEmpty() ? proposedName : dir + QLatin1Char('/') + proposedName;
        return QFileDialog::getSaveFileName(owner, title, start, filter);
    }

    QString OpenProgramName(QWidget* owner, const QString& title, const QString& dir,
                            const QString& description) override
    {
        std::unique_ptr<QFileDialog> dialog = MakeProgramDialog(owner, title, dir, description);
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            return QString();
        return dialog->selectedFiles().first();
    }

    bool OpenUrl(const QUrl& url) override
    {
        const QString scheme = url.scheme().toLower();
        // Other schemes, such as file, are refused here and never reach the desktop's handlers.
        if (!url.isValid() || (scheme != "http" && scheme != "https" && scheme != "mailto"))
            return false;
        return QDesktopServices::openUrl(url);
    }

    bool StartProgram(const QString& program, const QStringList& arguments, const QString& workDir) override
    {
        const QFileInfo info(program);
        if (!info.isAbsolute() || !info.isFile() || !info.isExecutable())
            return false;
        return QProcess::startDetached(program, arguments, workDir);
    }

    bool TrayAvailable() override { return QSystemTrayIcon::isSystemTrayAvailable(); }

    QDateTime Now() override { return QDateTime::currentDateTime(); }
};

QtUiServices g_qt;
// Null means that g_qt serves; a pointer set here is only borrowed and must stay valid while it is
// set.
UiServices* g_services = nullptr;

} // namespace

QString UiServices::OpenProgramName(QWidget* owner, const QString& title, const QString& dir,
                                   const QString& description)
{
    return OpenFileName(owner, title, dir, description + QStringLiteral(" (*)"));
}

std::unique_ptr<QFileDialog> MakeProgramDialog(QWidget* owner, const QString& title, const QString& dir,
                                               const QString& description)
{
    // The file model's own executable filter hides the folders as well, so
    // a proxy keeps every folder and the files the user may execute.
    class ExecutableFiles : public QSortFilterProxyModel {
    public:
        using QSortFilterProxyModel::QSortFilterProxyModel;

    protected:
        bool filterAcceptsRow(int row, const QModelIndex& parent) const override
        {
            auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
            if (!files)
                return true;
            const QModelIndex index = files->index(row, 0, parent);
            return files->isDir(index) || QFileInfo(files->filePath(index)).isExecutable();
        }
    };
    auto dialog = std::make_unique<QFileDialog>(owner, title, dir);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(description + QStringLiteral(" (*)"));
    dialog->setProxyModel(new ExecutableFiles(dialog.get()));
    return dialog;
}

QString FitBoxText(const QString& text, const QFontMetrics& metrics, int maxWidth, int maxLines)
{
    QStringList out;
    bool cut = false;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        qsizetype at = 0;
        do {
            if (out.size() >= maxLines) {
                cut = true;
                break;
            }
            // The longest run from here that fits; a run of whole words when
            // it holds a blank.
            qsizetype end = at;
            while (end < paragraph.size()) {
                qsizetype next = end + 1;
                if (paragraph[end].isHighSurrogate() && next < paragraph.size())
                    ++next;
                if (metrics.horizontalAdvance(paragraph.mid(at, next - at)) > maxWidth && end > at)
                    break;
                end = next;
            }
            if (end < paragraph.size()) {
                const qsizetype blank = paragraph.lastIndexOf(QLatin1Char(' '), end - 1);
                if (blank > at)
                    end = blank + 1;
            }
            out << paragraph.mid(at, end - at);
            at = end;
        } while (at < paragraph.size());
        if (cut)
            break;
    }
    if (cut && !out.isEmpty()) {
        QString& last = out.last();
        const QString dots = QStringLiteral("...");
        while (!last.isEmpty() && metrics.horizontalAdvance(last + dots) > maxWidth)
            last.chop(last.size() >= 2 && last[last.size() - 1].isLowSurrogate() ? 2 : 1);
        last += dots;
    }
    return out.join(QLatin1Char('\n'));
}

// Shows a plain widget as if it were a modal dialog: a local event loop holds the caller here
// until the form is hidden or destroyed.
void UiServices::RunModalForm(QWidget& form)
{
    // Ends the loop when the form is hidden (closing hides it); the
    // application's exit ends it as it ends every running loop.
    struct HideWatch : QObject {
        QEventLoop* loop;
        explicit HideWatch(QEventLoop* l) : loop(l) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            // A minimised window is hidden by the window system, not closed.
            if (event->type() == QEvent::Hide && !event->spontaneous())
                loop->quit();
            // The event is only watched, so the form still handles it itself.
            return false;
        }
    };
    QEventLoop loop;
    HideWatch watch(&loop);
    // The form may be deleted while the loop runs; this pointer then turns null and the clean-up
    // below leaves the form alone.
    QPointer<QWidget> alive(&form);
    form.installEventFilter(&watch);
    // A form deleted outright must also end the loop, or the caller would wait for a window that
    // no longer exists.
    QObject::connect(&form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form.setWindowModality(Qt::ApplicationModal);
    form.show();
    form.raise();
    form.activateWindow();
    // Showing the form can run code that hides it again. The quit would then come before the loop
    // runs and be lost, and exec would not return.
    if (form.isVisible())
        loop.exec();
    if (alive)
        alive->removeEventFilter(&watch);
}

// Looks the pointer up on each call, so a change by SetServices takes effect at the next call;
// setting null brings the Qt services back.
UiServices& Services() { return g_services ? *g_services : g_qt; }
void SetServices(UiServices* services) { g_services = services; }

} // namespace ui
