pragma ComponentBehavior: Bound

import QtQuick
import Zelvio.UiKit

// The four match codes in two columns; the user taps the one the website shows.
Item {
    id: picker
    // The codes, as texts.
    property var choices: []
    property string selectedCode
    signal codeSelected(string code)

    readonly property real tileWidth: (width - 8) / 2

    implicitHeight: grid.implicitHeight

    Grid {
        id: grid
        columns: 2
        columnSpacing: 8
        rowSpacing: 8

        Repeater {
            model: picker.choices
            VeskButtonBase {
                id: tile
                required property string modelData
                readonly property bool selected: modelData === picker.selectedCode
                objectName: "matchCode" + modelData
                width: picker.tileWidth
                height: 56
                Accessible.name: "Match code " + modelData
                Accessible.checkable: true
                Accessible.checked: selected
                onClicked: picker.codeSelected(modelData)

                background: Item {
                    VeskSoftShadow {
                        anchors.fill: parent
                        visible: tile.selected
                        radius: 16
                        color: VeskTheme.withAlpha(VeskTheme.violet, 0.10)
                        blur: 12
                        offsetY: 5
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 16
                        color: VeskTheme.withAlpha("white", 0.68)
                        visible: !tile.selected
                        border.width: 1
                        border.color: "#E9E4F5"
                    }
                    VeskDiagonalWash {
                        anchors.fill: parent
                        visible: tile.selected
                        radius: 16
                        startColor: VeskTheme.withAlpha("white", 0.96)
                        middleColor: VeskTheme.blend(VeskTheme.withAlpha("white", 0.96), VeskTheme.withAlpha(VeskTheme.violet, 0.12), 0.5)
                        endColor: VeskTheme.withAlpha(VeskTheme.violet, 0.12)
                    }
                    Rectangle {
                        anchors.fill: parent
                        visible: tile.selected
                        radius: 16
                        color: "transparent"
                        border.width: 1.4
                        border.color: VeskTheme.withAlpha(VeskTheme.violet, 0.34)
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 16
                        color: VeskTheme.violet
                        opacity: tile.down ? 0.08 : 0
                        Behavior on opacity {
                            NumberAnimation { duration: VeskMotion.reduced ? 0 : 200 }
                        }
                    }
                }
                contentItem: VeskText {
                    text: tile.modelData
                    color: tile.selected ? VeskTheme.violet : VeskTheme.ink
                    font: Qt.font({ family: VeskFonts.family, pixelSize: 24, weight: Font.ExtraBold, letterSpacing: 2 })
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                Rectangle {
                    visible: tile.selected
                    width: 18
                    height: 18
                    radius: 9
                    x: tile.width - width - 8
                    y: tile.height - height - 8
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
