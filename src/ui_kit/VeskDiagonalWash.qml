import QtQuick

// A rounded fill that runs from `startColor` at the top left through `middleColor` to `endColor` at the bottom
// right. Rounded rectangles only take straight gradients, so the diagonal is laid as a vertical and a horizontal
// ramp at half strength each; for the faint washes of the kit the two read as one diagonal.
Rectangle {
    id: wash
    property color startColor
    property color middleColor
    property color endColor

    color: "transparent"
    Rectangle {
        anchors.fill: parent
        radius: wash.radius
        opacity: 0.5
        gradient: Gradient {
            GradientStop { position: 0; color: wash.startColor }
            GradientStop { position: 0.5; color: wash.middleColor }
            GradientStop { position: 1; color: wash.endColor }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: wash.radius
        opacity: 0.5
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: wash.startColor }
            GradientStop { position: 0.5; color: wash.middleColor }
            GradientStop { position: 1; color: wash.endColor }
        }
    }
}
