import QtQuick

// A rounded panel: hairline border, a soft violet shadow and a faint diagonal wash. The content goes inside
// `padding`; the panel itself keeps `margins` from its own bounds.
Item {
    id: surface
    property real radius: VeskTheme.surfaceRadius
    property real padding: 16
    property real margins: 0
    property color washStart: VeskTheme.isDark ? VeskTheme.panel : VeskTheme.withAlpha("white", 0.98)
    property color washMiddle: VeskTheme.isDark ? VeskTheme.blend(VeskTheme.panel, VeskTheme.violet, 0.08)
                                                : VeskTheme.withAlpha(VeskTheme.violetPastel, 0.48)
    property color washEnd: VeskTheme.isDark ? VeskTheme.blend(VeskTheme.panel, VeskTheme.sky, 0.06)
                                             : VeskTheme.withAlpha(VeskTheme.skyPastel, 0.34)
    property color borderColor: VeskTheme.stroke
    default property alias content: holder.data
    readonly property alias contentItem: holder

    implicitWidth: holder.childrenRect.width + 2 * (padding + margins)
    implicitHeight: holder.childrenRect.height + 2 * (padding + margins)

    // The panel is drawn once into a layer of its own and reused until its size or colors change, so content that
    // changes every second repaints over a picture instead of over every gradient and shadow beneath it. The layer
    // reaches past the panel by the shadow's spread.
    Item {
        id: panel
        readonly property real reach: shadow.blur + shadow.offsetY
        anchors.fill: parent
        anchors.margins: surface.margins - reach
        layer.enabled: true

        Item {
            anchors.fill: parent
            anchors.margins: panel.reach

            VeskSoftShadow {
                id: shadow
                anchors.fill: parent
                radius: surface.radius
                blur: 5
                offsetY: 2
            }
            Rectangle {
                anchors.fill: parent
                radius: surface.radius
                color: VeskTheme.page
            }
            VeskDiagonalWash {
                anchors.fill: parent
                radius: surface.radius
                startColor: surface.washStart
                middleColor: surface.washMiddle
                endColor: surface.washEnd
            }
            Rectangle {
                anchors.fill: parent
                radius: surface.radius
                color: "transparent"
                border.width: 1
                border.color: surface.borderColor
            }
        }
    }
    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: surface.margins + surface.padding
    }
}
