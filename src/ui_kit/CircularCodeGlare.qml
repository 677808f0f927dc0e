import QtQuick
import Zelvio.UiKit
import QtQuick.Shapes

// A band of light sweeping over a round code every 4.8 s: it crosses in the first 29 % of the cycle and is gone for
// the rest. Clipped to the oval of the item; takes no input; nothing is drawn when motion is reduced.
Shape {
    id: glare
    property real phase
    readonly property real band: 0.4 * width
    readonly property real bandLeft: phase / 0.29 * (width + band) - band

    visible: !VeskMotion.reduced && width > 0 && phase < 0.29
    enabled: false

    NumberAnimation on phase {
        running: !VeskMotion.reduced && glare.width > 0
        from: 0
        to: 1
        duration: 4800
        loops: Animation.Infinite
    }

    ShapePath {
        strokeWidth: -1
        fillGradient: LinearGradient {
            x1: glare.bandLeft
            x2: glare.bandLeft + glare.band
            y1: 0
            y2: 0
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.72) }
            GradientStop { position: 1; color: "transparent" }
        }
        startX: 0
        startY: glare.height / 2
        PathArc { x: glare.width; y: glare.height / 2; radiusX: glare.width / 2; radiusY: glare.height / 2 }
        PathArc { x: 0; y: glare.height / 2; radiusX: glare.width / 2; radiusY: glare.height / 2 }
    }
}
