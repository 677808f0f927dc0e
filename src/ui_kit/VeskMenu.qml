import QtQuick
import QtQuick.Controls

// A popup menu on a white rounded panel; its items are VeskMenuItem.
Menu {
    id: menu
    padding: 6
    background: Item {
        implicitWidth: 168
        VeskSoftShadow {
            anchors.fill: parent
            radius: VeskTheme.tileRadius
            color: VeskTheme.withAlpha(VeskTheme.ink, 0.14)
            blur: 8
            offsetY: 3
        }
        Rectangle {
            anchors.fill: parent
            radius: VeskTheme.tileRadius
            color: VeskTheme.panel
            border.width: 1
            border.color: VeskTheme.stroke
        }
    }
}
