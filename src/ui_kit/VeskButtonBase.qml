import QtQuick
import QtQuick.Templates as T

// What every kit button shares for the keyboard: Return and Enter press it as Space does, and the focus ring shows
// while it holds focus from the keyboard.
T.AbstractButton {
    id: button
    property alias focusRadius: ring.itemRadius
    property alias focusInset: ring.inset

    // A press from the keyboard, here or from Enter in a field of the button's form; nothing while disabled.
    function pressFromKeyboard() {
        if (enabled)
            clicked()
    }

    Accessible.role: Accessible.Button
    Keys.onReturnPressed: pressFromKeyboard()
    Keys.onEnterPressed: pressFromKeyboard()

    VeskFocusRing {
        id: ring
        objectName: "focusRing"
        shown: button.visualFocus
        itemRadius: VeskTheme.buttonRadius
    }
}
