import QtQuick

// The bird over the product name and a subtitle (the version line on the settings page).
Column {
    property string subtitle
    spacing: 8

    BirdLoader {
        anchors.horizontalCenter: parent.horizontalCenter
        size: 78.4
        label: "Zelvio"
    }
    VeskText {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Zelvio"
        color: VeskTheme.ink
        font: VeskFonts.pageTitle
    }
    VeskText {
        anchors.horizontalCenter: parent.horizontalCenter
        text: parent.subtitle
        color: VeskTheme.muted
        font: VeskFonts.strong
    }
}
