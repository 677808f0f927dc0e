import QtQuick
import QtQuick.Shapes
import QtQuick.Templates as T
import Zelvio.UiKit

// The round scan-to-sign-in button docked at the bottom, inside a ring that turns every 2.4 s (standing still when
// motion is reduced), over a strip that fades the list into the page.
Item {
    id: dock
    property real bottomInset: 10
    signal scan()

    height: 94 + bottomInset + 16

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: dock.bottomInset + 14
        enabled: false
        gradient: Gradient {
            GradientStop { position: 0; color: VeskTheme.withAlpha(VeskTheme.page, 0) }
            GradientStop { position: 1; color: VeskTheme.page }
        }
    }

    Item {
        id: jewel
        width: 94
        height: 94
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: dock.bottomInset + 4

        property real turn: 0
        NumberAnimation on turn {
            running: !Motion.reduced && dock.visible
            from: 0
            to: 1
            duration: 2400
            loops: Animation.Infinite
        }

        Shape {
            id: ring
            anchors.fill: parent
            rotation: jewel.turn * 360
            // Brightest twice a turn.
            opacity: 0.55 + 0.45 * Math.pow(Math.cos(jewel.turn * 2 * Math.PI), 2)
            enabled: false

            ShapePath {
                strokeWidth: -1
                fillRule: ShapePath.OddEvenFill
                fillGradient: ConicalGradient {
                    centerX: 47
                    centerY: 47
                    angle: 90
                    GradientStop { position: 0; color: "#7C6FF0" }
                    GradientStop { position: 0.35; color: "#5CCBB4" }
                    GradientStop { position: 0.65; color: "#F38FB6" }
                    GradientStop { position: 1; color: "#007C6FF0" }
                }
                // Outer and inner circle: the ring between them is filled.
                startX: 94
                startY: 47
                PathArc { x: 0; y: 47; radiusX: 47; radiusY: 47 }
                PathArc { x: 94; y: 47; radiusX: 47; radiusY: 47 }
                PathMove { x: 88; y: 47 }
                PathArc { x: 6; y: 47; radiusX: 41; radiusY: 41 }
                PathArc { x: 88; y: 47; radiusX: 41; radiusY: 41 }
            }
        }

        T.AbstractButton {
            id: button
            objectName: "scanButton"
            anchors.centerIn: parent
            width: 74
            height: 74
            Accessible.role: Accessible.Button
            Accessible.name: "Scan to sign-in"
            onClicked: dock.scan()

            background: Item {
                SoftShadow {
                    anchors.fill: parent
                    radius: 37
                    color: VeskTheme.withAlpha(VeskTheme.violet, 0.40)
                    blur: 10
                    offsetY: 5
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 37
                    gradient: Gradient {
                        GradientStop { position: 0; color: button.pressed ? "#6E61E6" : "#9186F7" }
                        GradientStop { position: 1; color: button.pressed ? "#5A4CD6" : "#6A5CE6" }
                    }
                }
                // The gem's facet light.
                Rectangle {
                    x: 12
                    y: 7
                    width: 50
                    height: 26
                    radius: 13
                    color: VeskTheme.withAlpha("white", 0.16)
                }
            }
            contentItem: SymbolIcon {
                size: 32
                text: Icons.scanner
                color: "white"
            }
        }
    }
}
