import QtQuick
import Zelvio.UiKit

// A 46 x 46 pastel badge around a symbol; its colors follow a stable hash of `label`, so every label keeps its
// color from run to run. `iconColor` replaces the accent of the symbol when set.
Item {
    id: badge
    property string icon
    property string label
    property color iconColor: "transparent"

    readonly property color background: VeskAccents.pastelFor(label)
    readonly property color accent: VeskAccents.accentFor(label)

    implicitWidth: 46
    implicitHeight: 46
    Accessible.ignored: true

    VeskSoftShadow {
        anchors.fill: parent
        radius: 15
        color: VeskTheme.withAlpha(badge.accent, 0.18)
        blur: 4
        offsetY: 2
    }
    VeskDiagonalWash {
        anchors.fill: parent
        radius: 15
        startColor: VeskTheme.blend("white", badge.background, 0.58)
        middleColor: VeskTheme.blend(VeskTheme.blend("white", badge.background, 0.58),
                                     VeskTheme.blend(badge.background, badge.accent, 0.22), 0.5)
        endColor: VeskTheme.blend(badge.background, badge.accent, 0.22)
    }
    Rectangle {
        anchors.fill: parent
        radius: 15
        color: "transparent"
        border.width: 1
        border.color: VeskTheme.withAlpha(badge.accent, 0.22)
    }
    VeskSymbol {
        anchors.centerIn: parent
        size: 23
        text: badge.icon
        color: badge.iconColor.a > 0 ? badge.iconColor : badge.accent
    }
}
