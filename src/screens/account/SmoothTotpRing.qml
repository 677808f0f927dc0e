import QtQuick
import QtQuick.Shapes
import Zelvio.Screens
import Zelvio.UiKit

// The validity ring: a faint full track and, from twelve o'clock clockwise, the arc of the period still left, with
// the issuer's initial in a tinted disc in the middle. The ring alone sets its fill: every frame from the card's
// clock, or once a second (as the seconds change) when motion is reduced.
Item {
    id: ring
    objectName: "totpRing"
    property AccountCardState timing
    property color color: VeskTheme.violet
    property color trackColor: VeskTheme.withAlpha(color, 0.16)
    property string initial

    readonly property real strokeWidth: 3.4
    readonly property real arcRadius: (Math.min(width, height) - strokeWidth) / 2

    // The part of the period still left, 0 without a code; written by refresh() only.
    property real fraction: 0
    readonly property bool available: timing !== null && timing.codeAvailable && timing.period > 0
    readonly property bool smooth: available && !VeskMotion.reduced && visible

    function refresh() {
        fraction = !available ? 0 : smooth ? timing.remainingFraction() : timing.remainingSeconds / timing.period
    }

    onSmoothChanged: refresh()
    onAvailableChanged: refresh()
    Component.onCompleted: refresh()
    FrameAnimation {
        running: ring.smooth
        onTriggered: ring.refresh()
    }
    Connections {
        target: ring.timing
        function onSecondsChanged() { ring.refresh() }
    }

    implicitWidth: 40
    implicitHeight: 40
    Accessible.ignored: true

    Shape {
        anchors.fill: parent
        ShapePath {
            fillColor: "transparent"
            strokeColor: ring.trackColor
            strokeWidth: ring.strokeWidth
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: ring.arcRadius
                radiusY: ring.arcRadius
                startAngle: 0
                sweepAngle: 360
            }
        }
        ShapePath {
            fillColor: "transparent"
            strokeColor: ring.fraction > 0 ? ring.color : "transparent"
            strokeWidth: ring.strokeWidth
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: ring.arcRadius
                radiusY: ring.arcRadius
                startAngle: -90
                sweepAngle: 360 * Math.max(0, Math.min(1, ring.fraction))
            }
        }
    }
    Rectangle {
        anchors.centerIn: parent
        width: 26
        height: 26
        radius: 13
        color: VeskTheme.withAlpha(ring.color, 0.12)
        border.width: 1
        border.color: VeskTheme.withAlpha(ring.color, 0.35)
        VeskText {
            anchors.centerIn: parent
            text: ring.initial
            color: ring.color
            font: VeskFonts.initial
        }
    }
}
