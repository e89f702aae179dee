/*
 * Plays a text file of commands against the main form, line by line. RunCommandScript reads the
 * file and queues the first Step; a Step runs one command and queues the next through a zero-delay
 * timer, or a longer one for the waits. The shared Script is kept alive by the pending timer's
 * lambda, and playing stops after the last line or when the window is gone.
 */
#include "ui/CommandScript.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStackedWidget>
#include <QTextStream>
#include <QTimer>
#include <memory>

#include "ui/mailtabl.h"

namespace ui {

namespace {

struct Script {
    // Turns null when the window is destroyed, which ends the loop in Step.
    QPointer<TfrmReport> window;
    QStringList lines;
    int next = 0;
    int waited = 0;
};

void Step(const std::shared_ptr<Script>& s)
{
    while (s->window && s->next < s->lines.size()) {
        const QString line = s->lines[s->next].trimmed();
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        // Everything after the first blank belongs to the argument, so a path may contain blanks.
        const QString arg = line.section(QLatin1Char(' '), 1).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            ++s->next;
            continue;
        }
        if (command == QLatin1String("wait")) {
            ++s->next;
            QTimer::singleShot(arg.toInt(), s->window, [s] { Step(s); });
            return;
        }
        if (command == QLatin1String("waitfile")) {
            // next stays put here, so the same line is tried again every 50 ms. After 60000 ms, or
            // 1200 waits, the script goes on as if the file had appeared.
            if (!QFileInfo::exists(arg) && s->waited < 60000) {
                s->waited += 50;
                QTimer::singleShot(50, s->window, [s] { Step(s); });
                return;
            }
            s->waited = 0;
            ++s->next;
            continue;
        }
        // The next Step is queued only after the command returns, so a trigger that opens a modal
        // dialog holds the script up until the dialog closes.
        ++s->next;
        TfrmReport& w = *s->window;
        if (command == QLatin1String("trigger")) {
            // An action wins over a button of the same name, and a name that fits neither does
            // nothing.
            if (auto* action = w.findChild<QAction*>(arg))
                action->trigger();
            else if (auto* button = w.findChild<QAbstractButton*>(arg))
                button->click();
        } else if (command == QLatin1String("close")) {
            w.close();
        } else if (command == QLatin1String("maxrestore")) {
            w.PressCaptionButton(TCustForm::CaptionButton::MaxRestore);
        } else if (command == QLatin1String("geometry")) {
            QFile out(arg);
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                const QRect g = w.geometry();
                QTextStream t(&out);
                t << g.x() << ' ' << g.y() << ' ' << g.width() << ' ' << g.height() << ' '
                  << (w.Maximized() ? "flag" : "noflag") << ' ' << (w.isMaximized() ? "state" : "nostate") << '\n';
            }
        } else if (command == QLatin1String("grab")) {
            w.grab().save(arg);
        } else if (command == QLatin1String("report")) {
            QFile out(arg);
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                QTextStream t(&out);
                t << w.windowTitle() << '\n'
                  << (w.isVisible() ? "shown" : "hidden") << '\n'
                  << w.Notebook1->currentWidget()->objectName() << '\n';
            }
        }
        // One command per turn of the event loop, so what it started runs.
        QTimer::singleShot(0, s->window, [s] { Step(s); });
        return;
    }
}

} // namespace

void RunCommandScript(TfrmReport& window, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    auto s = std::make_shared<Script>();
    s->window = &window;
    s->lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QTimer::singleShot(0, &window, [s] { Step(s); });
}

} // namespace ui
