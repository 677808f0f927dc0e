pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Window

// A grid of choice tiles, 56 high and 8 apart. Two columns from four choices on, or when narrower than 320;
// otherwise one column per choice. A tap emits choiceSelected with the tile's value.
Item {
    id: picker
    property list<SettingsChoice> choices
    property var selectedValue
    signal choiceSelected(var value)

    readonly property real spacing: 8
    readonly property real availableWidth: width > 0 ? width : Screen.width
    readonly property int columns: choices.length >= 4 || availableWidth < 320 ? 2 : Math.max(1, choices.length)
    readonly property real tileWidth: (availableWidth - (columns - 1) * spacing) / columns

    implicitWidth: Screen.width
    implicitHeight: grid.implicitHeight

    Grid {
        id: grid
        columns: picker.columns
        columnSpacing: picker.spacing
        rowSpacing: picker.spacing

        Repeater {
            model: picker.choices
            VeskButtonBase {
                id: tile
                required property SettingsChoice modelData
                readonly property bool selected: modelData.value === picker.selectedValue
                width: picker.tileWidth
                height: 56
                focusRadius: VeskTheme.tileRadius
                Accessible.name: modelData.label
                Accessible.checkable: true
                Accessible.checked: selected
                onClicked: picker.choiceSelected(modelData.value)

                background: Item {
                    VeskDiagonalWash {
                        anchors.fill: parent
                        radius: VeskTheme.tileRadius
                        startColor: tile.selected ? VeskTheme.selectedTile : VeskTheme.panel
                        middleColor: tile.selected ? VeskTheme.violetPastel : VeskTheme.panel
                        endColor: tile.selected ? VeskTheme.skyPastel : VeskTheme.scaffold
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: VeskTheme.tileRadius
                        color: "transparent"
                        border.width: tile.selected ? 1.2 : 1
                        border.color: tile.selected ? VeskTheme.withAlpha(VeskTheme.violet, 0.55) : VeskTheme.stroke
                    }
                }
                contentItem: Column {
                    spacing: 2
                    topPadding: 6
                    VeskSymbol {
                        anchors.horizontalCenter: parent.horizontalCenter
                        size: 18
                        text: tile.modelData.icon
                        color: tile.selected ? VeskTheme.violet : VeskTheme.muted
                    }
                    VeskText {
                        width: tile.width - 12
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: tile.modelData.label
                        color: VeskTheme.ink
                        font: tile.selected ? VeskFonts.choiceSelected : VeskFonts.choice
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
                Rectangle {
                    objectName: "selectionBadge"
                    visible: tile.selected
                    width: 18
                    height: 18
                    radius: 9
                    x: tile.width - width - 5
                    y: tile.height - height - 5
                    color: VeskTheme.violet
                    VeskSymbol {
                        anchors.centerIn: parent
                        size: 12
                        text: VeskIcons.check
                        color: "white"
                    }
                }
            }
        }
    }
}
