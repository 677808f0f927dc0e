import QtQuick
import Zelvio.UiKit

// One fact of the request on a surface: a pastel badge, a title and a quieter line under it, each at most two
// lines.
SettingsSurface {
    id: fact
    property string icon
    property string badgeLabel
    property color iconColor: "transparent"
    property string title
    property font titleFont: Qt.font({ family: VeskFonts.family, pixelSize: 15, weight: Font.ExtraBold })
    property string subtitle
    property font subtitleFont: VeskFonts.note
    property real subtitleSize: VeskFonts.noteSize

    height: Math.max(badge.height, texts.implicitHeight) + 2 * padding

    SettingsPastelIcon {
        id: badge
        anchors.verticalCenter: parent.verticalCenter
        icon: fact.icon
        label: fact.badgeLabel
        iconColor: fact.iconColor
    }
    Column {
        id: texts
        anchors.left: badge.right
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        VeskText {
            width: parent.width
            text: fact.title
            color: VeskTheme.ink
            font: fact.titleFont
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        VeskFractionalText {
            width: parent.width
            text: fact.subtitle
            color: VeskTheme.muted
            font: fact.subtitleFont
            pixelSize: fact.subtitleSize
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
