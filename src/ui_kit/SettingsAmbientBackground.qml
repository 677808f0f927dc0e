import QtQuick
import QtQuick.Shapes

// The soft radial wash behind settings-like pages, from beyond the top-left corner. Decorative: takes no input.
Shape {
    id: ambient
    readonly property real radius: 1.36 * Math.min(width, height)
    enabled: false

    ShapePath {
        strokeWidth: -1
        fillGradient: RadialGradient {
            centerX: (1 - 0.82) / 2 * ambient.width
            centerY: (1 - 1.12) / 2 * ambient.height
            centerRadius: ambient.radius
            focalX: centerX
            focalY: centerY
            GradientStop { position: 0; color: VeskTheme.withAlpha(VeskTheme.violetPastel, VeskTheme.isDark ? 0.22 : 0.92) }
            GradientStop { position: 0.48; color: VeskTheme.withAlpha(VeskTheme.skyPastel, VeskTheme.isDark ? 0.12 : 0.38) }
            GradientStop { position: 1; color: "transparent" }
        }
        startX: 0
        startY: 0
        PathLine { x: ambient.width; y: 0 }
        PathLine { x: ambient.width; y: ambient.height }
        PathLine { x: 0; y: ambient.height }
        PathLine { x: 0; y: 0 }
    }
}
