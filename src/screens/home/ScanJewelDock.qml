import QtQuick
import QtQuick.Shapes
import Zelvio.UiKit

// The round scan-to-sign-in button docked at the bottom, inside a ring that turns every 2.4 s (standing still when
// motion is reduced), over a strip that fades the list into the page.
Item {
    id: dock
    signal scan()

    height: VeskTheme.scanDockHeight

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: VeskTheme.safeBottomInset + 14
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
        anchors.bottomMargin: VeskTheme.safeBottomInset + 4

        property real turn
        NumberAnimation on turn {
            running: !VeskMotion.reduced && dock.visible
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
                    GradientStop { position: 0; color: VeskTheme.violet }
                    GradientStop { position: 0.35; color: VeskTheme.teal }
                    GradientStop { position: 0.65; color: VeskTheme.pink }
                    GradientStop { position: 1; color: VeskTheme.withAlpha(VeskTheme.violet, 0) }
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

        VeskButtonBase {
            id: button
            objectName: "scanButton"
            anchors.centerIn: parent
            width: 74
            height: 74
            focusRadius: 37
            Accessible.name: "Scan to sign-in"
            onClicked: dock.scan()

            background: Item {
                VeskSoftShadow {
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
                        GradientStop { position: 0; color: button.pressed ? VeskTheme.gemPressedTop : VeskTheme.gemTop }
                        GradientStop { position: 1; color: button.pressed ? VeskTheme.gemPressedBottom : VeskTheme.gemBottom }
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
            contentItem: VeskSymbol {
                size: 32
                text: VeskIcons.scanner
                color: "white"
            }
        }
    }
}
