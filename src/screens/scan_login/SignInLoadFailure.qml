import QtQuick
import Zelvio.UiKit

// Why this sign-in cannot go on, and a way out; the page closes without a result.
Item {
    id: failure
    property string message
    signal close()

    SettingsSurface {
        anchors.centerIn: parent
        width: parent.width - 48
        height: column.implicitHeight + 44
        padding: 22

        Column {
            id: column
            width: parent.width
            VeskSymbol {
                anchors.horizontalCenter: parent.horizontalCenter
                text: VeskIcons.gppBad
                size: 44
                color: VeskTheme.pink
            }
            Item { width: 1; height: 12 }
            VeskText {
                objectName: "failureMessage"
                width: parent.width
                text: failure.message
                color: VeskTheme.ink
                font: Qt.font({ family: VeskFonts.family, pixelSize: 15, weight: Font.DemiBold })
                lineHeight: 1.4
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 16 }
            VeskFilledButton {
                objectName: "failureCloseButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Close"
                onClicked: failure.close()
            }
        }
    }
}
