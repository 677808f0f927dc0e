pragma ComponentBehavior: Bound

import QtQuick

// A soft drop shadow under a rounded shape of the same size: rings of falling opacity spread `blur` units out,
// moved down by `offsetY`. Place it first among the siblings it lies under.
Item {
    id: shadow
    property real radius: 0
    property color color: VeskTheme.withAlpha(VeskTheme.violet, 0.18)
    property real blur: 6
    property real offsetY: 2

    Repeater {
        model: 4
        Rectangle {
            required property int index
            readonly property real spread: shadow.blur * (index + 1) / 4
            x: -spread
            y: shadow.offsetY - spread
            width: shadow.width + 2 * spread
            height: shadow.height + 2 * spread
            radius: shadow.radius + spread
            color: VeskTheme.withAlpha(shadow.color, shadow.color.a * (4 - index) / 10)
        }
    }
}
