pragma ComponentBehavior: Bound

import QtQuick
import Zelvio.UiKit

// The release notes by kind: a bold heading per group, then its entries behind violet bullets.
SettingsSurface {
    id: card
    property string title
    // Each {name, entries}, as groupChangelog gives them.
    property var groups: []

    width: parent ? parent.width : 0
    height: column.implicitHeight + 2 * padding
    padding: 18

    Column {
        id: column
        width: parent.width
        spacing: 10
        VeskText {
            width: parent.width
            text: card.title
            color: VeskTheme.muted
            font: VeskFonts.subtitle
            Accessible.role: Accessible.Heading
        }
        Repeater {
            model: card.groups
            Column {
                id: group
                required property var modelData
                width: column.width
                spacing: 6
                topPadding: 4
                VeskText {
                    width: parent.width
                    text: group.modelData.name
                    color: VeskTheme.ink
                    font: VeskFonts.strong
                }
                Repeater {
                    model: group.modelData.entries
                    Row {
                        id: entry
                        required property string modelData
                        width: group.width
                        spacing: 8
                        VeskText {
                            id: bullet
                            text: "\u2022"
                            color: VeskTheme.violet
                            font: VeskFonts.label
                        }
                        VeskText {
                            width: entry.width - bullet.width - entry.spacing
                            text: entry.modelData
                            color: VeskTheme.ink
                            font: VeskFonts.body
                            lineHeight: 1.3
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }
    }
}
