import QtQuick

// A quiet button: violet text on nothing.
VeskButtonBase {
    id: button
    implicitWidth: Math.max(64, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    leftPadding: 18
    rightPadding: 18
    topPadding: 14
    bottomPadding: 14
    Accessible.name: text

    background: Rectangle {
        radius: VeskTheme.buttonRadius
        color: button.down ? VeskTheme.withAlpha(VeskTheme.violet, 0.10) : "transparent"
    }
    contentItem: VeskText {
        text: button.text
        color: VeskTheme.violet
        font: VeskFonts.label
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
