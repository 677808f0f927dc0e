import QtQuick

// One Material Icons glyph, centered in a square of `size`.
VeskText {
    property real size: 24
    width: size
    height: size
    font.family: VeskFonts.symbolFamily
    font.pixelSize: size
    color: VeskTheme.ink
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
