import QtQuick

// The look of a switch: a violet track when on. It takes no input of its own; its row flips it.
Item {
    id: toggle
    property bool checked
    implicitWidth: 48
    implicitHeight: 28
    opacity: enabled ? 1 : 0.45

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: toggle.checked ? VeskTheme.violet : VeskTheme.switchTrackOff
        Behavior on color { ColorAnimation { duration: 120 } }
    }
    Rectangle {
        width: 22
        height: 22
        radius: 11
        y: 3
        x: toggle.checked ? toggle.width - width - 3 : 3
        color: "white"
        border.width: 0.5
        border.color: VeskTheme.withAlpha(VeskTheme.ink, 0.08)
        Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
    }
}
