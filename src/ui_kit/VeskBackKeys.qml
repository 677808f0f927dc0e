import QtQuick
import QtQuick.Templates as T

// Alt+Left and the Back key for an open popup, which Escape already closes: put one in the popup and answer
// `activated` as its cancel. The window's own back keys wait while a popup is open.
Shortcut {
    required property T.Popup popup
    sequences: ["Alt+Left", "Back"]
    enabled: popup.opened
}
