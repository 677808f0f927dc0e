pragma ComponentBehavior: Bound

import QtQuick
import Zelvio.UiKit

// Decorative orbit rings: thin concentric circles in pink, violet and blue with three small teal dots.
Item {
    id: orbit
    property real dotSize: Math.max(3, width / 14)
    Accessible.ignored: true

    Repeater {
        model: [{ scale: 1.0, color: VeskTheme.pink }, { scale: 0.84, color: VeskTheme.violet }, { scale: 0.68, color: VeskTheme.sky }]
        Rectangle {
            required property var modelData
            anchors.centerIn: parent
            width: orbit.width * modelData.scale
            height: width
            radius: width / 2
            color: "transparent"
            border.width: 1
            border.color: VeskTheme.withAlpha(modelData.color, 0.45)
        }
    }
    Repeater {
        model: [{ angle: -35, scale: 1.0 }, { angle: 120, scale: 0.84 }, { angle: 215, scale: 1.0 }]
        Rectangle {
            required property var modelData
            readonly property real orbitRadius: orbit.width * modelData.scale / 2
            width: orbit.dotSize
            height: width
            radius: width / 2
            color: VeskTheme.teal
            x: orbit.width / 2 + orbitRadius * Math.cos(modelData.angle * Math.PI / 180) - width / 2
            y: orbit.height / 2 + orbitRadius * Math.sin(modelData.angle * Math.PI / 180) - height / 2
        }
    }
}
