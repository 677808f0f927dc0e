import QtQuick

// The app's text at a size between whole pixels, such as 12.5. Qt draws every font at a whole number of pixels
// (a point size is rounded too), so this text is laid out and drawn at twice its size and shown at half scale:
// sizes in half pixels come out as given. `font` gives the face and weight; `pixelSize` the size.
Item {
    id: fractional
    property alias text: label.text
    property alias color: label.color
    property alias horizontalAlignment: label.horizontalAlignment
    property alias wrapMode: label.wrapMode
    property alias maximumLineCount: label.maximumLineCount
    property alias elide: label.elide
    property alias lineHeight: label.lineHeight
    readonly property alias lineCount: label.lineCount
    readonly property alias truncated: label.truncated
    property font font
    property real pixelSize: 12

    implicitWidth: label.implicitWidth / 2
    implicitHeight: label.implicitHeight / 2

    VeskText {
        id: label
        width: fractional.width * 2
        scale: 0.5
        transformOrigin: Item.TopLeft
        font: Qt.font({ family: fractional.font.family, weight: fractional.font.weight,
                        letterSpacing: 2 * fractional.font.letterSpacing,
                        pixelSize: Math.round(2 * fractional.pixelSize) })
    }
}
