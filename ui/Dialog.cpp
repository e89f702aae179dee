#include "ui/Dialog.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "ui/QtText.h"
#include "ui/UiServices.h"

namespace ui {

namespace {
// Turns null when the window is destroyed, so MessageBoxOwner does not return a dangling pointer.
QPointer<QWidget> g_owner;
}

TfrmAbout::TfrmAbout(QWidget* owner) : TCustForm(BorderStyle::Dialog, owner)
{
    setObjectName("frmAbout");
    setWindowTitle(QStringLiteral("关于……"));
    setFixedSize(205, 129);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);

    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    // Placed in the client area, inside the form's own caption and frame.
    const QPoint client = ClientOrigin();
    panel->setGeometry(client.x() + 8, client.y() + 9, 193, 83);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);

    Label1 = new QLabel(panel);
    Label1->setObjectName("Label1");
    Label1->setGeometry(8, 14, 172, 60);
    Label1->setWordWrap(true);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont lf(QStringLiteral("宋体"));
    lf.setPixelSize(13);
    Label1->setFont(lf);

    dxButton1 = new QPushButton(QStringLiteral("确认"), this);
    dxButton1->setObjectName("dxButton1");
    dxButton1->setGeometry(client.x() + 72, client.y() + 100, 75, 25);
    connect(dxButton1, &QPushButton::clicked, this, &QWidget::close);
}

void TfrmAbout::SetText(const QString& text)
{
    // A carriage return starts a new line, as a line feed does.
    QString t = text;
    // Pairs go first; replacing single returns first would turn each CR LF into two line breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QChar('\r'), QChar('\n'));
    Label1->setText(t);
}

void TfrmAbout::ShowModal()
{
    setWindowModality(Qt::ApplicationModal);
    // Closing must only hide the box: the caller can still use it or show it again, and the loop
    // below tests its visibility.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QEventLoop loop;
    // Handling events may destroy the box, so the loop checks this pointer before it calls
    // isVisible.
    QPointer<TfrmAbout> self(this);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    show();
    raise();
    // Closing hides the box; the loop ends then.
    while (self && isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}

void ShowMessageBox(const std::string& textGbk, const std::string& captionGbk)
{
    Services().MessageBox(MessageBoxOwner(), FromGbk(textGbk), FromGbk(captionGbk));
}

void SetMessageBoxOwner(QWidget* owner) { g_owner = owner; }
QWidget* MessageBoxOwner() { return g_owner.data(); }

} // namespace ui
