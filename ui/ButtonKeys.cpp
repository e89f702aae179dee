/*
 * Lets Enter click the focused push or tool button: PressFocusedButton filters the key through
 * IsEnterKey, then checks the focus widget before clicking.
 */
#include "ui/ButtonKeys.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace ui {

bool IsEnterKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    return mods == Qt::NoModifier && (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter);
}

bool PressFocusedButton(QWidget& window, const QKeyEvent& event)
{
    if (!IsEnterKey(event))
        return false;
    // The window's focus child is the control the key came from.
    QWidget* focus = window.focusWidget();
    if (!focus || (focus != &window && !window.isAncestorOf(focus)))
        return false;
    auto* button = qobject_cast<QAbstractButton*>(focus);
    // Check boxes and radio buttons derive from QAbstractButton too, so these narrower casts are
    // what keeps them out.
    if (!button || !(qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button)))
        return false;
    if (!button->isEnabled() || !button->isVisible())
        return false;
    button->click();
    return true;
}

} // namespace ui
