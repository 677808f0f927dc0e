import QtQuick
import QtQuick.Controls

// A modal card of the theme for a dialog laid out by its user: radius 28 on the panel colour over a dimmed window.
// A tap outside, Escape and Back close it.
Dialog {
    id: dialog

    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 320, 380)
    padding: 24
    focus: true

    VeskBackKeys {
        popup: dialog
        onActivated: dialog.reject()
    }

    background: Item {
        VeskSoftShadow {
            anchors.fill: parent
            radius: VeskTheme.dialogRadius
            color: VeskTheme.withAlpha(VeskTheme.ink, 0.16)
            blur: 12
            offsetY: 6
        }
        Rectangle {
            anchors.fill: parent
            radius: VeskTheme.dialogRadius
            color: VeskTheme.panel
        }
    }
    Overlay.modal: Rectangle {
        color: VeskTheme.withAlpha(VeskTheme.ink, 0.32)
    }
}
