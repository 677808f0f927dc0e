import QtQuick
import QtQuick.Controls
import Zelvio.UiKit

// Asks for the recovery passphrase of an export or import. Continue hands over the text exactly as typed, even
// empty (the codec checks the length); Cancel, a tap outside and Escape hand over nothing. The field is emptied
// whenever the dialog closes, so the passphrase stays nowhere in the page.
Dialog {
    id: dialog
    // The line under the field.
    property string hint: "At least 12 characters"
    signal passphraseEntered(string passphrase)

    function ask(dialogTitle) {
        title = dialogTitle
        open()
    }

    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 320, 360)
    padding: 24
    topPadding: 20
    focus: true

    onOpened: field.input.forceActiveFocus()
    onAccepted: dialog.passphraseEntered(field.text)
    onClosed: field.text = ""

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
    // A child rather than the contentItem, which is deferred: the field has an id.
    Column {
        width: parent.width
        spacing: 6
        VeskTextField {
            id: field
            objectName: "passphraseField"
            width: parent.width
            label: "Recovery passphrase"
            // Typed as is: no predictions, capitals or smart punctuation changing what the key is made from.
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                              | Qt.ImhHiddenText
            input.echoMode: TextInput.Password
            input.passwordCharacter: "\u2022"
            input.onAccepted: dialog.accept()
        }
        VeskText {
            width: parent.width
            text: dialog.hint
            color: VeskTheme.muted
            font: VeskFonts.caption
            wrapMode: Text.Wrap
        }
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
                objectName: "passphraseCancelButton"
                text: "Cancel"
                onClicked: dialog.reject()
            }
            VeskFilledButton {
                objectName: "passphraseContinueButton"
                text: "Continue"
                onClicked: dialog.accept()
            }
        }
    }
}
