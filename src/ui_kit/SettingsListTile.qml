import QtQuick

// One row of a settings card: a leading badge, a bold title over an optional subtitle of two lines, and an optional
// trailing item. Title and subtitle wrap onto a third line where a narrow phone leaves too little room for two.
VeskButtonBase {
    id: tile
    property Item leading
    property Item trailing
    property string title
    property string subtitle

    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: Math.max(subtitle.length > 0 ? 88 : 72, row.implicitHeight + 24)
    leftPadding: 16
    rightPadding: 16
    opacity: enabled ? 1 : 0.55
    // Inside the row: the card around it clips.
    focusInset: 2
    focusRadius: VeskTheme.tileRadius
    Accessible.name: title
    Accessible.description: subtitle

    onLeadingChanged: if (leading) leading.parent = leadingHolder
    onTrailingChanged: if (trailing) trailing.parent = trailingHolder

    background: Rectangle {
        radius: VeskTheme.tileRadius
        color: tile.pressed ? VeskTheme.withAlpha(VeskTheme.violet, 0.06) : "transparent"
    }

    // Built with the tile rather than deferred: leading and trailing are moved into their holders while the tile
    // is being made.
    contentItem: content
    Item {
        id: content
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            spacing: 14

            Item {
                id: leadingHolder
                width: childrenRect.width
                height: childrenRect.height
                anchors.verticalCenter: parent.verticalCenter
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - leadingHolder.width - trailingHolder.width - row.spacing * 2
                spacing: 3
                VeskText {
                    width: parent.width
                    text: tile.title
                    color: VeskTheme.ink
                    font: VeskFonts.tileTitle
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                }
                // At least two lines high, so rows with short and long subtitles line up; a third line only where the
                // phone is too narrow for the text in two.
                Item {
                    visible: tile.subtitle.length > 0
                    width: parent.width
                    height: Math.max(Math.ceil(subtitleMetrics.height * subtitleText.lineHeight * 2),
                                     subtitleText.implicitHeight)
                    VeskText {
                        id: subtitleText
                        width: parent.width
                        text: tile.subtitle
                        color: VeskTheme.withAlpha(VeskTheme.muted, 0.92)
                        font: VeskFonts.tileSubtitle
                        lineHeight: 1.35
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                    }
                    FontMetrics {
                        id: subtitleMetrics
                        font: subtitleText.font
                    }
                }
            }
            Item {
                id: trailingHolder
                width: childrenRect.width
                height: childrenRect.height
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
