import QtQuick
import Zelvio.UiKit

// One fact of the status surface as a pill: in its accent when it holds, muted when it does not.
Rectangle {
    id: chip
    property string label
    property color accent
    property bool active

    implicitWidth: text.implicitWidth + 24
    implicitHeight: 30
    radius: height / 2
    color: active ? VeskTheme.withAlpha(accent, 0.14) : "#F3F0FA"
    border.width: 1
    border.color: active ? VeskTheme.withAlpha(accent, 0.35) : "#E9E4F5"

    VeskText {
        id: text
        anchors.centerIn: parent
        text: chip.label
        color: chip.active ? chip.accent : "#6B6390"
        font: VeskFonts.chip
    }
}
