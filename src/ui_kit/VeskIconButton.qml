import QtQuick

// A round tap target around one symbol; the tooltip text doubles as the accessible name.
VeskButtonBase {
    id: button
    property string symbol
    property real iconSize: 22
    property color iconColor: VeskTheme.ink
    property string tooltip

    implicitWidth: 40
    implicitHeight: 40
    // A tap leaves the keyboard focus where it was: tapping the eye beside a field keeps typing in the field.
    focusPolicy: Qt.TabFocus
    focusRadius: width / 2
    Accessible.name: tooltip

    background: Rectangle {
        radius: width / 2
        color: button.pressed ? VeskTheme.withAlpha(VeskTheme.violet, 0.10) : "transparent"
    }
    contentItem: VeskSymbol {
        size: button.iconSize
        text: button.symbol
        color: button.iconColor
    }
}
