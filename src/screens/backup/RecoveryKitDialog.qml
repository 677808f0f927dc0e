import QtQuick
import Zelvio.UiKit

// Offers the two ways to keep a spare of the kit. The kit itself is never shown: a screenshot of it would be a copy.
VeskCardDialog {
    id: dialog
    signal copyChosen()
    signal saveChosen()

    onOpened: saveButton.forceActiveFocus()

    Column {
        width: parent.width
        spacing: 14
        SettingsPastelIcon {
            icon: VeskIcons.shield
            label: "recovery-kit"
            iconColor: VeskTheme.violet
        }
        VeskText {
            width: parent.width
            text: "Recovery kit ready"
            color: VeskTheme.ink
            font: VeskFonts.dialogTitle
            wrapMode: Text.Wrap
        }
        VeskText {
            width: parent.width
            text: "Save a spare copy somewhere safe — a USB drive, a password manager, or another device you trust. "
                  + "A new phone needs this file to find your backup."
            color: VeskTheme.muted
            font: VeskFonts.body
            lineHeight: 1.4
            wrapMode: Text.Wrap
        }
        VeskText {
            width: parent.width
            text: "The kit does not contain your accounts or passphrase. Never share it, and never post a screenshot "
                  + "of it."
            color: VeskTheme.muted
            font: VeskFonts.secondary
            lineHeight: 1.35
            wrapMode: Text.Wrap
        }
        Row {
            width: parent.width
            spacing: 10
            VeskOutlinedButton {
                objectName: "copyKitButton"
                width: (parent.width - parent.spacing) / 2
                leftPadding: 12
                rightPadding: 12
                symbol: VeskIcons.copy
                text: "Copy kit"
                onClicked: dialog.copyChosen()
            }
            VeskFilledButton {
                id: saveButton
                objectName: "saveKitButton"
                width: (parent.width - parent.spacing) / 2
                leftPadding: 12
                rightPadding: 12
                symbol: VeskIcons.save
                text: "Save file"
                onClicked: dialog.saveChosen()
            }
        }
    }
}
