import QtQuick
import Zelvio.UiKit

// One numbered step of the how-to card.
VeskButtonBase {
    id: step
    property int number
    property string title
    property string body
    property string symbol
    property color iconColor

    implicitHeight: implicitContentHeight + 20
    focusRadius: VeskTheme.tileRadius
    Accessible.name: number + " · " + title

    background: Rectangle {
        radius: VeskTheme.tileRadius
        color: step.pressed ? VeskTheme.withAlpha(VeskTheme.violet, 0.06) : "transparent"
    }
    // No ids in here: an id would make Qt build the deferred contentItem at once.
    contentItem: Row {
        spacing: 14
        SettingsPastelIcon {
            y: 10
            icon: step.symbol
            label: step.title
            iconColor: step.iconColor
        }
        Column {
            width: parent.width - x
            y: 10
            spacing: 3
            VeskText {
                width: parent.width
                text: step.number + " · " + step.title
                color: VeskTheme.ink
                font: VeskFonts.label
                wrapMode: Text.Wrap
            }
            VeskText {
                width: parent.width
                text: step.body
                color: VeskTheme.muted
                font: VeskFonts.secondary
                lineHeight: 1.3
                wrapMode: Text.Wrap
            }
        }
    }
}
