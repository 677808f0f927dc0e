import QtQuick
import Zelvio.UiKit

// A group's heading in the vault list, with the list's gap to the group's first card below it; the first heading
// of the list keeps the smaller gap above it.
Item {
    objectName: "sectionHeader"
    id: header
    property string title
    property string icon
    property bool first

    implicitHeight: (first ? 4 : 18) + row.implicitHeight + 8 + 10

    Row {
        id: row
        y: header.first ? 4 : 18
        x: 4
        spacing: 8
        VeskSymbol {
            anchors.verticalCenter: parent.verticalCenter
            size: 18
            text: header.icon
            color: VeskTheme.violet
        }
        VeskText {
            anchors.verticalCenter: parent.verticalCenter
            text: header.title
            color: VeskTheme.ink
            font: VeskFonts.groupTitle
            Accessible.role: Accessible.Heading
        }
    }
}
