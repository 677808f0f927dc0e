import QtQuick

// A short message floating near the bottom of the window, shown by show() for a while and then faded out.
Item {
    id: bar
    property int bottomMargin: 16
    readonly property alias text: label.text

    function show(message, milliseconds) {
        label.text = message
        hideTimer.interval = milliseconds > 0 ? milliseconds : 4000
        hideTimer.restart()
        shown = true
    }

    property bool shown: false
    anchors.left: parent.left
    anchors.right: parent.right
    anchors.bottom: parent.bottom
    anchors.margins: 16
    anchors.bottomMargin: bottomMargin
    height: label.implicitHeight + 28
    opacity: shown ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 150 } }
    Accessible.role: Accessible.AlertMessage
    Accessible.name: label.text

    Timer {
        id: hideTimer
        onTriggered: bar.shown = false
    }
    VeskSoftShadow {
        anchors.fill: parent
        radius: VeskTheme.tileRadius
        color: VeskTheme.withAlpha(VeskTheme.snackBar, 0.25)
        blur: 8
        offsetY: 3
    }
    Rectangle {
        anchors.fill: parent
        radius: VeskTheme.tileRadius
        color: VeskTheme.snackBar
    }
    VeskText {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        x: 18
        width: parent.width - 36
        color: "white"
        font: VeskFonts.snack
        wrapMode: Text.Wrap
    }
}
