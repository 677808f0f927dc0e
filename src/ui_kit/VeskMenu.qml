import QtQuick
import QtQuick.Controls

// A popup menu on a white rounded panel; its items are VeskMenuItem.
Menu {
    id: menu
    padding: 6

    VeskBackKeys {
        popup: menu
        onActivated: menu.close()
    }
    contentItem: ListView {
        implicitHeight: contentHeight
        model: menu.contentModel
        currentIndex: menu.currentIndex
        interactive: false
        focus: true
        // A Menu closes on a lone Alt for a menu bar's mnemonics; there is none, and Alt+Left must close the menu
        // alone rather than the page under it.
        Keys.onPressed: event => event.accepted = event.key === Qt.Key_Alt
    }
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
