import QtQuick
import Zelvio.UiKit

// A small pill with a symbol and a word.
Rectangle {
    id: chip
    property string icon
    property string text

    implicitWidth: row.implicitWidth + 20
    implicitHeight: 30
    radius: 15
    color: VeskTheme.withAlpha(VeskTheme.violet, 0.08)
    border.width: 1
    border.color: VeskTheme.withAlpha(VeskTheme.violet, 0.16)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        VeskSymbol {
            anchors.verticalCenter: parent.verticalCenter
            size: 15
            text: chip.icon
            color: VeskTheme.violet
        }
        VeskText {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            color: VeskTheme.ink
            font: VeskFonts.chip
        }
    }
}
