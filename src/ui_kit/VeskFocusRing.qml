import QtQuick

// The keyboard focus mark: a 2-unit violet outline around the item it is placed in. `shown` says when; buttons
// show it on focus from the keyboard only, so a tap never leaves one behind.
Rectangle {
    property bool shown
    // How far inside the item the outline runs; negative draws it outside.
    property real inset: -3
    property real itemRadius: 0

    anchors.fill: parent
    anchors.margins: inset
    radius: Math.max(0, itemRadius - inset)
    z: 10
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: VeskTheme.violet
}
