/*
 * Gives a line edit a flat frame whose colour follows focus and hover, and can put an edit mask
 * between the keyboard and the text. With a mask, mask_ holds the real content and the line edit
 * only shows its Display(): MaskedKey changes mask_, and ShowMasked copies the result into the box
 * and places the caret. Focus, mouse and colour changes all end in PaintFlatBorder, which works
 * out the background again through HotLook. ClampTime runs from keyPressEvent and corrects the
 * text when ClampTimeText reports a change.
 */
#include "ui/TRFlatCustomMaskEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

namespace ui {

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
    // The base class may have moved the caret on gaining focus, so it is snapped only afterwards.
    if (HasMask())
        setCursorPosition(static_cast<int>(mask_.SnapCaret(static_cast<std::size_t>(cursorPosition()))));
    PaintFlatBorder();
}

void TRFlatMaskEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // The edit goes flat on losing focus even with the mouse still over it, and lights up again
    // only when the mouse enters anew or the focus returns.
    mouseInside_ = false;
    PaintFlatBorder();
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
    if (!ClampTimeText(Text().toLatin1().toStdString(), clamped))
        return;
    if (HasMask()) {
        SetText(QString::fromLatin1(clamped));
    } else {
        // The key's character then goes in at the caret, which stays where
        // it was as far as the new text reaches.
        int caret = cursorPosition();
        setText(QString::fromLatin1(clamped));
        setCursorPosition(std::min(caret, static_cast<int>(clamped.size())));
    }
}

// Returns true when the key has been dealt with, which includes keys that are swallowed; false
// leaves it to QLineEdit.
bool TRFlatMaskEdit::MaskedKey(QKeyEvent* event)
{
    auto caret = static_cast<std::size_t>(cursorPosition());
    if (hasSelectedText() && selectedText().size() == text().size() &&
        (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete || !event->text().isEmpty())) {
        mask_.Clear();
        caret = mask_.SnapCaret(0);
    }
    if (event->matches(QKeySequence::Paste)) {
        mask_.SetText(QApplication::clipboard()->text().toLatin1().toStdString());
        // The caret is snapped from the end of the display, so it lands behind the pasted text
        // rather than at the start.
        ShowMasked(mask_.SnapCaret(mask_.Display().size()));
        return true;
    }
    if (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))
        return true;
    switch (event->key()) {
    case Qt::Key_Backspace: ShowMasked(mask_.Backspace(caret)); return true;
    case Qt::Key_Delete: ShowMasked(mask_.Delete(caret)); return true;
    default: break;
    }
    QString t = event->text();
    if (t.size() == 1 && t[0].unicode() >= 0x20 && t[0].unicode() < 0x7f && !(event->modifiers() & Qt::ControlModifier)) {
        ShowMasked(mask_.TypeChar(caret, static_cast<char>(t[0].unicode())));
        return true;
    }
    // Printable characters outside ASCII, such as Chinese ones, are swallowed here; QLineEdit
    // would otherwise insert them into the shown text without mask_ knowing.
    if (!t.isEmpty() && t[0].isPrint() && !(event->modifiers() & Qt::ControlModifier))
        return true;  // no position takes it
    return false;
}

void TRFlatMaskEdit::keyPressEvent(QKeyEvent* event)
{
    // Arrow and function keys carry no text and so do not trigger the clamp; Backspace is named
    // because its text is a control character.
    bool characterKey = !event->text().isEmpty() && (event->text()[0].isPrint() || event->key() == Qt::Key_Backspace);
    if (HasMask()) {
        if (!MaskedKey(event)) {
            QLineEdit::keyPressEvent(event);  // caret moves, shortcuts
            return;
        }
        setModified(true);
        if (characterKey)
            ClampTime();
        return;
    }
    // Without a mask the clamp works on the text as the earlier keys left it; the key pressed now
    // takes effect after that.
    if (characterKey)
        ClampTime();
    QLineEdit::keyPressEvent(event);
}

} // namespace ui
