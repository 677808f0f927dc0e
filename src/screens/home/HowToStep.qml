import QtQuick
import QtQuick.Templates as T
import Zelvio.UiKit

// One numbered step of the how-to card.
T.AbstractButton {
    id: step
    property int number
    property string title
    property string body
    property string symbol
    property color iconColor

    implicitHeight: Math.max(badge.height, texts.implicitHeight) + 20
    Accessible.role: Accessible.Button
    Accessible.name: number + " · " + title

    background: Rectangle {
        radius: VeskTheme.tileRadius
        color: step.pressed ? VeskTheme.withAlpha(VeskTheme.violet, 0.06) : "transparent"
    }
    contentItem: Item {
        SettingsPastelIcon {
            id: badge
            y: 10
            icon: step.symbol
            label: step.title
            iconColor: step.iconColor
        }
        Column {
            id: texts
            anchors.left: badge.right
            anchors.leftMargin: 14
            anchors.right: parent.right
            y: 10
            spacing: 3
            Text {
                width: parent.width
                text: step.number + " · " + step.title
                color: VeskTheme.ink
                font: VeskFonts.label
                wrapMode: Text.Wrap
            }
            Text {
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
