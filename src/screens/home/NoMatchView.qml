import QtQuick
import Zelvio.UiKit

// What a search that matches nothing shows.
SettingsSurface {
    objectName: "noMatch"
    radius: VeskTheme.cardRadius
    padding: 18

    Row {
        spacing: 14
        SettingsPastelIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: VeskIcons.searchOff
            label: "No matching accounts"
        }
        VeskText {
            anchors.verticalCenter: parent.verticalCenter
            text: "No matching accounts"
            color: VeskTheme.ink
            font: VeskFonts.title
        }
    }
}
