import QtQuick
import Zelvio.UiKit

// Asks where the kit to open comes from. Cancel, a tap outside, Escape and Back choose nothing.
VeskCardDialog {
    id: dialog
    signal fileChosen()
    signal clipboardChosen()

    onOpened: fileButton.forceActiveFocus()

    Column {
        width: parent.width
        spacing: 14
        SettingsPastelIcon {
            icon: VeskIcons.folderOpen
            label: "import-kit"
            iconColor: VeskTheme.sky
        }
        VeskText {
            width: parent.width
            text: "Open a recovery kit"
            color: VeskTheme.ink
            font: VeskFonts.dialogTitle
            wrapMode: Text.Wrap
        }
        VeskText {
            width: parent.width
            text: "Use the file you saved from another Zelvio device. You will still need the passphrase to restore "
                  + "accounts."
            color: VeskTheme.muted
            font: VeskFonts.body
            lineHeight: 1.4
            wrapMode: Text.Wrap
        }
        VeskFilledButton {
            id: fileButton
            objectName: "chooseKitFileButton"
            width: parent.width
            symbol: VeskIcons.folderOpen
            text: "Choose file"
            onClicked: {
                dialog.close()
                dialog.fileChosen()
            }
        }
        VeskOutlinedButton {
            objectName: "pasteKitButton"
            width: parent.width
            symbol: VeskIcons.contentPaste
            text: "Paste from clipboard"
            onClicked: {
                dialog.close()
                dialog.clipboardChosen()
            }
        }
        VeskTextButton {
            objectName: "cancelKitImportButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Cancel"
            onClicked: dialog.reject()
        }
    }
}
