import QtQuick

// The filled button of the theme: violet, radius 16, 22 x 14 inside, with an optional leading symbol.
VeskButtonBase {
    id: button
    property string symbol
    // Drawn before the symbol, such as a small loader.
    property Component leading: null
    property color fill: VeskTheme.violet
    property color pressedFill: Qt.darker(fill, 1.12)
    property color ink: "white"
    property color edge: "transparent"

    implicitWidth: Math.max(64, row.implicitWidth + leftPadding + rightPadding)
    implicitHeight: row.implicitHeight + topPadding + bottomPadding
    leftPadding: 22
    rightPadding: 22
    topPadding: 14
    bottomPadding: 14
    Accessible.name: text

    background: Rectangle {
        radius: VeskTheme.buttonRadius
        color: button.down ? button.pressedFill : button.fill
        border.width: button.edge.a > 0 ? 1 : 0
        border.color: button.edge
        opacity: button.enabled ? 1 : 0.5
    }
    // A child handed over as the contentItem: the button's size reads the row inside, and an id inside a deferred
    // contentItem would build it at once anyway.
    contentItem: content
    Item {
        id: content
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            Loader {
                active: button.leading !== null
                visible: active
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: button.leading
            }
            VeskSymbol {
                visible: button.symbol.length > 0
                anchors.verticalCenter: parent.verticalCenter
                size: 20
                text: button.symbol
                color: button.ink
            }
            VeskText {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                color: button.ink
                font: VeskFonts.label
            }
        }
    }
}
