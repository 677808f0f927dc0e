import QtQuick
import Zelvio.UiKit

// The header's mark: the 44 x 44 app icon inside 54 x 54 orbit rings.
Item {
    implicitWidth: 54
    implicitHeight: 54
    Accessible.ignored: true

    OrbitRings {
        anchors.fill: parent
    }
    AppIconImage {
        anchors.centerIn: parent
        width: 44
        height: 44
        radius: VeskTheme.smallRadius
    }
}
