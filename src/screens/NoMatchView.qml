import QtQuick
import Zelvio.UiKit

// What a search that matches nothing shows.
SettingsSurface {
    objectName: "noMatch"
    radius: 20
    padding: 18

    Row {
        spacing: 14
        SettingsPastelIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: Icons.searchOff
            label: "No matching accounts"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "No matching accounts"
            color: VeskTheme.ink
            font.family: VeskTheme.fontFamily
            font.pixelSize: 16
            font.weight: Font.Bold
        }
    }
}
