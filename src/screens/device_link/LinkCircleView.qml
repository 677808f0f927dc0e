import QtQuick
import Zelvio.Screens
import Zelvio.UiKit

// A circle drawn from its packet, 240 across: the loader until the first drawing, then the drawing under a glare.
Item {
    id: view
    property alias code: circle.code

    implicitWidth: 240
    implicitHeight: 240

    ZelvioVisualCode {
        id: circle
        objectName: "linkCircleImage"
        anchors.fill: parent
        size: 240
    }
    CircularCodeGlare {
        visible: circle.drawn
        anchors.fill: parent
    }
    BirdLoader {
        visible: !circle.drawn
        anchors.centerIn: parent
        size: 40
        label: "Loading"
    }
}
