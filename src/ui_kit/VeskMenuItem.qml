import QtQuick
import QtQuick.Controls

MenuItem {
    id: item
    property string symbol
    implicitHeight: 46
    leftPadding: 14
    Accessible.name: text
    background: Rectangle {
        radius: VeskTheme.smallRadius
        color: item.highlighted || item.down ? VeskTheme.withAlpha(VeskTheme.violet, 0.08) : "transparent"
    }
    contentItem: Row {
        spacing: 12
        VeskSymbol {
            anchors.verticalCenter: parent.verticalCenter
            size: 20
            text: item.symbol
            color: VeskTheme.muted
        }
        VeskText {
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            color: VeskTheme.ink
            font: VeskFonts.menuItem
        }
    }
}
