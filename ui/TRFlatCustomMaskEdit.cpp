#include "ui/TRFlatCustomMaskEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace ui {

namespace {

// The ASCII character a typed one stands for in a masked box, or 0. Chinese
// input methods give full-width digits and the ideographic full stop "。"
// for ".", which a user means as the plain ones.
char MaskChar(QChar c)
{
    char16_t u = c.unicode();
    if (u >= 0xff01 && u <= 0xff5e)
        u = static_cast<char16_t>(u - 0xff01 + 0x21);
    else if (u == 0x3002)
        u = '.';
    return u >= 0x20 && u < 0x7f ? static_cast<char>(u) : '\0';
}

bool HoldsDigit(const QString& text)
{
    for (QChar c : text) {
        const char a = MaskChar(c);
        if (a >= '0' && a <= '9')
            return true;
    }
    return false;
}

} // namespace

TRFlatMaskEdit::TRFlatMaskEdit(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    // The flat frame takes three pixels on every side.
    setTextMargins(2, 2, 2, 2);
    setAttribute(Qt::WA_Hover);
    FitHeightToFont();
    PaintFlatBorder();
}

void TRFlatMaskEdit::SetColorFocused(const QColor& c)
{
    colorFocused_ = c;
    PaintFlatBorder();
}

void TRFlatMaskEdit::SetColorBorder(const QColor& c)
{
    colorBorder_ = c;
    PaintFlatBorder();
}

void TRFlatMaskEdit::SetColorFlat(const QColor& c)
{
    colorFlat_ = c;
    parentColor_ = false;
    PaintFlatBorder();
}

// The parent's colour is copied once, at this call; later changes to the parent's palette are not
// followed. Turning the flag off keeps the copied colour.
void TRFlatMaskEdit::SetParentColor(bool on)
{
    parentColor_ = on;
    if (on && parentWidget()) {
        colorFlat_ = parentWidget()->palette().color(parentWidget()->backgroundRole());
        PaintFlatBorder();
    }
}

void TRFlatMaskEdit::SetEditMask(const std::string& mask)
{
    maskText_ = mask;
    mask_ = EditMask(mask);
    if (HasMask()) {
        // Every edit goes through the mask model; Qt's own editing paths
        // that would bypass it are closed.
        setContextMenuPolicy(Qt::NoContextMenu);
        setDragEnabled(false);
        setAcceptDrops(false);
        ShowMasked(mask_.SnapCaret(0));
    } else {
        setContextMenuPolicy(Qt::DefaultContextMenu);
        setAcceptDrops(true);
    }
}

QString TRFlatMaskEdit::Text() const
{
    return HasMask() ? QString::fromLatin1(mask_.Text()) : QLineEdit::text();
}

void TRFlatMaskEdit::SetText(const QString& text)
{
    if (!HasMask()) {
        setText(text);
        return;
    }
    mask_.SetText(text.toLatin1().toStdString());
    ShowMasked(mask_.SnapCaret(0));
}

// QLineEdit::setText moves the caret to the end and clears the modified flag, so the caret is set
// afterwards and keyPressEvent sets the flag again.
void TRFlatMaskEdit::ShowMasked(std::size_t caret)
{
    QLineEdit::setText(QString::fromLatin1(mask_.Display()));
    setCursorPosition(static_cast<int>(caret));
}

// Hovering lights the frame only while no TRFlatMaskEdit has the focus, so a focused one is not
// rivalled by another under the mouse.
bool TRFlatMaskEdit::HotLook() const
{
    if (hasFocus())
        return true;
    return mouseInside_ && !qobject_cast<TRFlatMaskEdit*>(QApplication::focusWidget());
}

QColor TRFlatMaskEdit::BackgroundColor() const
{
    return HotLook() ? colorFocused_ : colorFlat_;
}

// The background goes into the palette's Base role, which the line edit fills itself with; the
// same colour is used for the inner rings in paintEvent.
void TRFlatMaskEdit::PaintFlatBorder()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, BackgroundColor());
    setPalette(pal);
    update();
}

void TRFlatMaskEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    QPainter p(this);
    // A one-pixel pen draws the right and bottom lines of a rectangle one pixel beyond its size,
    // so a 100 x 21 box needs a 99 x 20 rectangle to keep them visible.
    QRect r = rect().adjusted(0, 0, -1, -1);
    p.setPen(colorBorder_);
    p.drawRect(r);
    p.setPen(BackgroundColor());
    p.drawRect(r.adjusted(1, 1, -1, -1));
    p.drawRect(r.adjusted(2, 2, -2, -2));
}

// Three pixels above and three below the text: a font 15 pixels high gives a box of 21.
void TRFlatMaskEdit::FitHeightToFont()
{
    setFixedHeight(QFontMetrics(font()).height() + 6);
}

// PaintFlatBorder sets the palette, which may bring a palette change event back here; that type is
// not handled, so there is no loop.
void TRFlatMaskEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        FitHeightToFont();
    else if (event->type() == QEvent::EnabledChange)
        PaintFlatBorder();
}

void TRFlatMaskEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (HasMask()) {
        // Entered by a click or the keyboard, the whole text is selected, so
        // that what is typed next replaces it from the first position.
        switch (event->reason()) {
        case Qt::MouseFocusReason:
            // The press that gave the focus places the caret afterwards.
            selectOnPress_ = true;
            [[fallthrough]];
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
        case Qt::OtherFocusReason: selectAll(); break;
        default: break;
        }
    }
    PaintFlatBorder();
}

void TRFlatMaskEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    mouseInside_ = false;
    selectOnPress_ = false;
    PaintFlatBorder();
}

void TRFlatMaskEdit::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    if (selectOnPress_) {
        selectOnPress_ = false;
        if (HasMask() && event->button() == Qt::LeftButton)
            selectAll();
    }
}

void TRFlatMaskEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // The middle button pastes the selection clipboard, which would put the
    // text in past the mask.
    if (HasMask() && event->button() == Qt::MiddleButton) {
        if (!isReadOnly() && QGuiApplication::clipboard()->supportsSelection()) {
            mask_.SetText(QGuiApplication::clipboard()->text(QClipboard::Selection).toLatin1().toStdString());
            ShowMasked(mask_.SnapCaret(mask_.Display().size()));
            setModified(true);
        }
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TRFlatMaskEdit::inputMethodEvent(QInputMethodEvent* event)
{
    if (!HasMask()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // A commit is taken as if its characters were typed; the composing text
    // is not shown, as it would stand in the middle of the mask.
    const QString commit = event->commitString();
    event->accept();
    if (commit.isEmpty() || isReadOnly())
        return;
    std::size_t caret = EditCaret(HoldsDigit(commit));
    for (QChar c : commit)
        if (const char a = MaskChar(c))
            caret = mask_.TypeChar(caret, a);
    ShowMasked(caret);
    setModified(true);
    if (mask_.IsTimeMask())
        ClampTime();
}

void TRFlatMaskEdit::enterEvent(QEnterEvent* event)
{
    QLineEdit::enterEvent(event);
    mouseInside_ = true;
    PaintFlatBorder();
}

void TRFlatMaskEdit::leaveEvent(QEvent* event)
{
    QLineEdit::leaveEvent(event);
    mouseInside_ = false;
    PaintFlatBorder();
}

void TRFlatMaskEdit::ClampTime()
{
    std::string clamped;
    if (ClampTimeText(Text().toLatin1().toStdString(), clamped))
        SetText(QString::fromLatin1(clamped));
}

std::size_t TRFlatMaskEdit::EditCaret(bool replacesSelection)
{
    if (!hasSelectedText())
        return static_cast<std::size_t>(cursorPosition());
    if (replacesSelection && selectedText().size() == text().size()) {
        mask_.Clear();
        return mask_.SnapCaret(0);
    }
    return static_cast<std::size_t>(selectionStart());
}

bool TRFlatMaskEdit::MaskedKey(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste)) {
        mask_.SetText(QApplication::clipboard()->text().toLatin1().toStdString());
        ShowMasked(mask_.SnapCaret(mask_.Display().size()));
        return true;
    }
    // The line edit's own editing would change what the box shows but not
    // what it holds.
    for (QKeySequence::StandardKey k : {QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
                                        QKeySequence::DeleteEndOfLine, QKeySequence::DeleteStartOfWord,
                                        QKeySequence::DeleteEndOfWord, QKeySequence::DeleteCompleteLine})
        if (event->matches(k))
            return true;
    const QString t = event->text();
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        if (hasSelectedText() && selectedText().size() == text().size()) {
            ShowMasked(EditCaret(true));
            return true;
        }
        const auto caret = static_cast<std::size_t>(cursorPosition());
        ShowMasked(event->key() == Qt::Key_Backspace ? mask_.Backspace(caret) : mask_.Delete(caret));
        return true;
    }
    if (t.isEmpty() || !t[0].isPrint() || (event->modifiers() & Qt::ControlModifier))
        return false;   // caret moves, shortcuts
    // A digit replaces a whole selection; a literal or a refused character
    // leaves the text as it is.
    const std::size_t caret = EditCaret(HoldsDigit(t));
    if (const char a = t.size() == 1 ? MaskChar(t[0]) : '\0')
        ShowMasked(mask_.TypeChar(caret, a));
    else
        ShowMasked(caret);   // no position takes it
    return true;
}

void TRFlatMaskEdit::keyPressEvent(QKeyEvent* event)
{
    if (!HasMask()) {
        // What is typed into free text and passwords stays as typed.
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (!MaskedKey(event)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    setModified(true);
    // Only a clock's hours and minutes are clamped.
    if (mask_.IsTimeMask())
        ClampTime();
}

} // namespace ui
