import QtQuick
import QtQuick.Templates as T

// A round tap target around one symbol; the tooltip text doubles as the accessible name.
T.AbstractButton {
    id: button
    property string symbol
    property real iconSize: 22
    property color iconColor: VeskTheme.ink
    property string tooltip

    implicitWidth: 40
    implicitHeight: 40
    Accessible.role: Accessible.Button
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
