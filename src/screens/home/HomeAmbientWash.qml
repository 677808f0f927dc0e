pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Shapes
import Zelvio.UiKit

// The home page's decorative wash: the radial glow from the top left and four large, faint colored circles with
// soft edges. Takes no input. Drawn once into a layer: the cards above it change every second.
Item {
    id: wash
    enabled: false
    layer.enabled: true
    Accessible.ignored: true

    SettingsAmbientBackground {
        anchors.fill: parent
    }
    Repeater {
        model: [
            { x: -0.30, y: 0.18, size: 0.90, color: VeskTheme.teal, alpha: 0.10 },
            { x: 0.62, y: -0.10, size: 0.75, color: VeskTheme.pink, alpha: 0.11 },
            { x: 0.55, y: 0.55, size: 0.95, color: VeskTheme.sky, alpha: 0.09 },
            { x: -0.25, y: 0.78, size: 0.70, color: VeskTheme.violet, alpha: 0.09 }
        ]
        Shape {
            id: circle
            required property var modelData
            readonly property real radius: modelData.size * wash.width / 2
            x: modelData.x * wash.width
            y: modelData.y * wash.height
            width: 2 * radius
            height: 2 * radius

            ShapePath {
                strokeWidth: -1
                fillGradient: RadialGradient {
                    centerX: circle.radius
                    centerY: circle.radius
                    centerRadius: circle.radius
                    focalX: circle.radius
                    focalY: circle.radius
                    GradientStop { position: 0; color: VeskTheme.withAlpha(circle.modelData.color, circle.modelData.alpha) }
                    GradientStop { position: 0.7; color: VeskTheme.withAlpha(circle.modelData.color, circle.modelData.alpha * 0.7) }
                    GradientStop { position: 1; color: VeskTheme.withAlpha(circle.modelData.color, 0) }
                }
                startX: 0
                startY: circle.radius
                PathArc { x: 2 * circle.radius; y: circle.radius; radiusX: circle.radius; radiusY: circle.radius }
                PathArc { x: 0; y: circle.radius; radiusX: circle.radius; radiusY: circle.radius }
            }
        }
    }
}
