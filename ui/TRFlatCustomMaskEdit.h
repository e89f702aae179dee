#pragma once
// TRFlatMaskEdit: a borderless edit with a flat three-pixel frame of its own
// that lights up while focused or hovered, an optional edit mask of the
// program's own language (ui/EditMask.h), and the time clamp after every key
// in a box whose mask is a time mask.
//
// Text() and SetText() go through the mask when there is one: Text() reads
// the masked text with literals and with " " for unfilled positions; the
// box shows unfilled positions as the mask's blank character. Without a
// mask they are the line edit's text. Main thread only.
#include <QColor>
#include <QLineEdit>

#include "ui/EditMask.h"

namespace ui {

class TRFlatMaskEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TRFlatMaskEdit(QWidget* parent = nullptr);

    QColor ColorFocused() const { return colorFocused_; }
    void SetColorFocused(const QColor& c);
    QColor ColorBorder() const { return colorBorder_; }
    void SetColorBorder(const QColor& c);
    QColor ColorFlat() const { return colorFlat_; }
    // Clears ParentColor.
    void SetColorFlat(const QColor& c);
    bool ParentColor() const { return parentColor_; }
    // true copies the parent's colour into ColorFlat.
    void SetParentColor(bool on);

    // An empty mask removes it.
    void SetEditMask(const std::string& mask);
    const std::string& EditMaskText() const { return maskText_; }
    bool HasMask() const { return !mask_.Empty(); }

    QString Text() const;
    void SetText(const QString& text);

    // Whether the frame is drawn in the focused colours now.
    bool HotLook() const;
    bool MouseInside() const { return mouseInside_; }
    // The current background, as the frame's inner rings show it.
    QColor BackgroundColor() const;

    void FitHeightToFont();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintFlatBorder();
    void ClampTime();
    void ShowMasked(std::size_t caret);
    bool MaskedKey(QKeyEvent* event);
    // Where an edit acts: the caret, or the start of the selection; a whole
    // selection is emptied first when the edit replaces it.
    std::size_t EditCaret(bool replacesSelection);

    QColor colorFocused_{255, 255, 255};
    QColor colorBorder_{160, 150, 131};
    QColor colorFlat_{235, 234, 225};
    bool parentColor_ = false;
    bool mouseInside_ = false;
    bool selectOnPress_ = false;
    std::string maskText_;
    EditMask mask_;
};

} // namespace ui
