import QtQuick
import Zelvio.UiKit

// Asks for the PIN the other phone shows. Unlock hands over the text as typed (the import checks it is six
// digits); Cancel, a tap outside and Escape hand over nothing. The field is emptied whenever the dialog closes.
VeskCardDialog {
    id: dialog
    signal pinEntered(string pin)

    title: "Enter the 6-digit PIN"
    topPadding: 20

    onOpened: field.input.forceActiveFocus()
    onAccepted: dialog.pinEntered(field.text)
    onClosed: field.text = ""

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
    VeskTextField {
        id: field
        objectName: "linkPinField"
        width: parent.width
        label: "PIN shown on the other phone"
        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhHiddenText
        input.echoMode: TextInput.Password
        input.passwordCharacter: "\u2022"
        input.maximumLength: 6
        input.validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
        input.onAccepted: dialog.accept()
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
                objectName: "linkPinCancelButton"
                text: "Cancel"
                onClicked: dialog.reject()
            }
            VeskFilledButton {
                objectName: "linkPinUnlockButton"
                text: "Unlock"
                onClicked: dialog.accept()
            }
        }
    }
}
