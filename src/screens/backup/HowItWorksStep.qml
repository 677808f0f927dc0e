import QtQuick
import Zelvio.UiKit

// One numbered step of "How it works": an icon tile in the step's accent beside its heading and text.
Row {
    id: step
    property int number
    property color accent
    property string icon
    property string title
    property string text

    spacing: 14

    Rectangle {
        width: 46
        height: 46
        radius: 15
        color: VeskTheme.withAlpha(step.accent, 0.14)
        border.width: 1
        border.color: VeskTheme.withAlpha(step.accent, 0.30)
        VeskSymbol {
            anchors.centerIn: parent
            size: 23
            text: step.icon
            color: step.accent
        }
    }
    Column {
        width: step.width - x
        spacing: 3
        VeskText {
            width: parent.width
            text: step.number + "  " + step.title
            color: VeskTheme.ink
            font: VeskFonts.label
            wrapMode: Text.Wrap
        }
        VeskText {
            width: parent.width
            text: step.text
            color: VeskTheme.muted
            font: VeskFonts.secondary
            lineHeight: 1.3
            wrapMode: Text.Wrap
        }
    }
}
