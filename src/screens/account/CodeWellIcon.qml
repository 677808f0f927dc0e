import QtQuick
import Zelvio.UiKit

// A 32 x 32 button of the code well: an 18-unit symbol on a rounded tint of the accent.
VeskButtonBase {
    id: button
    property string symbol
    property string tooltip
    property color accent: VeskTheme.violet

    implicitWidth: 32
    implicitHeight: 32
    focusRadius: 10
    Accessible.name: tooltip

    background: Rectangle {
        radius: 10
        color: VeskTheme.withAlpha(button.accent, button.pressed ? 0.24 : 0.14)
    }
    contentItem: VeskSymbol {
        size: 18
        text: button.symbol
        color: button.accent
    }
}
