import QtQuick
import QtQuick.Templates as T
import Zelvio.UiKit

// A 32 x 32 button of the code well: an 18-unit symbol on a rounded tint of the accent.
T.AbstractButton {
    id: button
    property string symbol
    property string tooltip
    property color accent: VeskTheme.violet

    implicitWidth: 32
    implicitHeight: 32
    Accessible.role: Accessible.Button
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
