pragma ComponentBehavior: Bound

import QtQuick

// A panel holding a column of tiles, with a faint violet divider between neighbours.
Item {
    id: card
    default property alias rows: column.data

    implicitWidth: 320
    implicitHeight: column.implicitHeight

    SettingsSurface {
        anchors.fill: parent
        radius: VeskTheme.surfaceRadius
        padding: 0
        washMiddle: VeskTheme.isDark ? VeskTheme.blend(VeskTheme.panel, VeskTheme.violet, 0.08)
                                     : VeskTheme.withAlpha(VeskTheme.violetPastel, 0.56)
        washEnd: VeskTheme.isDark ? VeskTheme.blend(VeskTheme.panel, VeskTheme.sky, 0.06)
                                  : VeskTheme.withAlpha(VeskTheme.skyPastel, 0.40)
    }
    Column {
        id: column
        width: card.width
    }
    Repeater {
        model: Math.max(0, column.children.length - 1)
        Rectangle {
            required property int index
            readonly property Item above: column.children[index]
            x: 16
            y: above ? above.y + above.height : 0
            width: card.width - 32
            height: 1
            color: VeskTheme.withAlpha(VeskTheme.violet, 0.10)
        }
    }
}
