import QtQuick
import Zelvio.UiKit

// A square white header button around one symbol; `tooltip` names it (tooltips themselves are never shown).
VeskButtonBase {
    id: button
    property string symbol
    property string tooltip

    implicitWidth: 46
    implicitHeight: 46
    focusRadius: 14
    Accessible.name: tooltip

    background: Rectangle {
        radius: 14
        color: button.pressed ? VeskTheme.pressedPanel : "white"
        border.width: 1
        border.color: VeskTheme.stroke
    }
    contentItem: VeskSymbol {
        size: 22
        text: button.symbol
        color: VeskTheme.ink
    }
}
