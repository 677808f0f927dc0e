import QtQuick
import Zelvio.UiKit

// The app icon with rounded corners and a soft violet shadow; the pastel shield stands in if it cannot load.
Item {
    id: icon
    property real radius: width * 0.27

    VeskSoftShadow {
        visible: image.status === Image.Ready
        anchors.fill: parent
        radius: icon.radius
        blur: 5
        offsetY: 2
        color: VeskTheme.withAlpha(VeskTheme.violet, 0.30)
    }
    Image {
        id: image
        anchors.fill: parent
        source: VeskTheme.isDark ? "qrc:/zelvio/icons/zelvio-app-icon-dark.png"
                                 : "qrc:/zelvio/icons/zelvio-app-icon.png"
        sourceSize.width: width * 2
        sourceSize.height: height * 2
        smooth: true
        visible: status === Image.Ready
    }
    SettingsPastelIcon {
        visible: image.status === Image.Error
        anchors.centerIn: parent
        icon: VeskIcons.shield
        label: "Zelvio"
    }
}
