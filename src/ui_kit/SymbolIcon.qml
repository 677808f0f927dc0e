import QtQuick

// One Material Icons glyph, centerd in a square of `size`.
Text {
    property real size: 24
    width: size
    height: size
    font.family: VeskTheme.iconFontFamily
    font.pixelSize: size
    color: VeskTheme.ink
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
