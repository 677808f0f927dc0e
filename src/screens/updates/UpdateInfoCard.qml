import QtQuick
import Zelvio.UiKit

// One card of the updates page: an optional pastel badge, a small muted title, a large value, then a detail line or
// a selectable body, a bird at the right while `loading`, and the actions given as children below everything.
SettingsSurface {
    id: card
    property string title
    property string value
    property string detail
    property color detailColor: VeskTheme.muted
    // Selectable plain text in a small monospace face, instead of the detail.
    property string body
    property string badgeIcon
    property color accent: VeskTheme.violet
    property bool loading
    default property alias actions: actionArea.data

    width: parent ? parent.width : 0
    height: column.implicitHeight + 2 * padding
    padding: 18

    Column {
        id: column
        width: parent.width
        spacing: 14

        Row {
            width: parent.width
            spacing: 14
            SettingsPastelIcon {
                id: badge
                visible: card.badgeIcon.length > 0
                icon: card.badgeIcon
                label: "AppUpdate_" + card.title
                iconColor: card.accent
            }
            Column {
                width: parent.width - (badge.visible ? badge.width + parent.spacing : 0)
                       - (bird.visible ? bird.width + parent.spacing : 0)
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                VeskText {
                    width: parent.width
                    text: card.title
                    color: VeskTheme.muted
                    font: VeskFonts.subtitle
                    wrapMode: Text.Wrap
                }
                VeskText {
                    objectName: "infoCardValue"
                    width: parent.width
                    text: card.value
                    color: VeskTheme.ink
                    font: VeskFonts.heading
                    wrapMode: Text.Wrap
                }
                VeskText {
                    visible: card.detail.length > 0 && card.body.length === 0
                    width: parent.width
                    text: card.detail
                    color: card.detailColor
                    font: VeskFonts.secondary
                    wrapMode: Text.Wrap
                }
            }
            BirdLoader {
                id: bird
                visible: card.loading
                size: 22
                label: "Checking"
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        TextEdit {
            visible: card.body.length > 0
            width: parent.width
            text: card.body
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            activeFocusOnPress: false
            wrapMode: TextEdit.WrapAnywhere
            color: VeskTheme.ink
            font.family: "monospace"
            font.pixelSize: 12
        }
        Column {
            id: actionArea
            visible: children.length > 0
            width: parent.width
            spacing: 12
        }
    }
}
