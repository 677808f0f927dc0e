import QtQuick
import Zelvio.UiKit

// Shown when the vault cannot be opened; never a plaintext fallback. "Try again" reads the vault once more, offered
// only where the cause can go away (the user unlocks or reconnects the secure store), never for a lost key.
Item {
    id: errorView
    property string description
    property bool retryable
    signal retry()

    SettingsSurface {
        anchors.centerIn: parent
        width: parent.width - 48
        radius: VeskTheme.surfaceRadius
        padding: 22
        implicitHeight: column.implicitHeight + 2 * padding

        Column {
            id: column
            width: parent.width
            spacing: 18

            VeskText {
                id: message
                objectName: "vaultErrorText"
                width: parent.width
                text: "Zelvio could not open the encrypted vault.\n\n" + errorView.description
                      + "\n\nNo plaintext fallback was used."
                color: VeskTheme.ink
                font: VeskFonts.body
                lineHeight: 1.35
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            VeskFilledButton {
                objectName: "retryVaultButton"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: errorView.retryable
                text: "Try again"
                onClicked: errorView.retry()
            }
        }
    }
}
