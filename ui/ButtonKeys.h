#pragma once
// The keyboard's way to press a button, as on the desktop: Enter (Return or
// the keypad's Enter) presses the push or tool button that has the focus,
// as Space does. Check boxes and radio buttons are not pressed by Enter.
class QKeyEvent;
class QWidget;

namespace ui {

// Whether the key is an Enter without modifiers (the keypad's counts).
bool IsEnterKey(const QKeyEvent& event);
// On an Enter, clicks the enabled push or tool button of window that has
// the focus; true when it did (the key is then used up).
bool PressFocusedButton(QWidget& window, const QKeyEvent& event);

} // namespace ui
