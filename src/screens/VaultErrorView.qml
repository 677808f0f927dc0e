import QtQuick
import Zelvio.UiKit

// Shown when the vault cannot be opened; there is no retry here, and no plaintext fallback.
Item {
    id: errorView
    property string description

    SettingsSurface {
        anchors.centerIn: parent
        width: parent.width - 48
        radius: 24
        padding: 22
        implicitHeight: message.implicitHeight + 2 * padding

        Text {
            id: message
            objectName: "vaultErrorText"
            width: parent.width
            text: "Zelvio could not open the encrypted vault.\n\n" + errorView.description
                  + "\n\nNo plaintext fallback was used."
            color: VeskTheme.ink
            font.family: VeskTheme.fontFamily
            font.pixelSize: 15
            lineHeight: 1.35
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
