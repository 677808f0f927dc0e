import QtQuick
import QtQuick.Controls

// The confirmation dialog of the theme: a title, a text, "Cancel" and a filled confirming button. accepted() is the
// only yes; Cancel, a tap outside and Escape all answer no.
Dialog {
    id: dialog
    property string text
    property string confirmText: "OK"

    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 320, 360)
    padding: 24
    topPadding: 24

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

    header: VeskText {
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        text: dialog.title
        color: VeskTheme.ink
        font: VeskFonts.dialogTitle
        wrapMode: Text.Wrap
    }
    contentItem: VeskText {
        text: dialog.text
        color: VeskTheme.muted
        font: VeskFonts.body
        lineHeight: 1.45
        wrapMode: Text.Wrap
    }
    footer: Item {
        implicitHeight: buttons.implicitHeight + 20
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.top: parent.top
            spacing: 8
            VeskTextButton {
                objectName: "cancelButton"
                text: "Cancel"
                onClicked: dialog.reject()
            }
            VeskFilledButton {
                objectName: "confirmButton"
                text: dialog.confirmText
                onClicked: dialog.accept()
            }
        }
    }
}
