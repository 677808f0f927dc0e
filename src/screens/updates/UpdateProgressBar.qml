import QtQuick
import Zelvio.UiKit

// How much of the package has arrived: a violet bar over a faint track.
Rectangle {
    id: bar
    property real fraction

    implicitHeight: 8
    radius: height / 2
    color: VeskTheme.withAlpha(VeskTheme.violet, 0.14)
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "Download progress"

    Rectangle {
        width: bar.width * Math.max(0, Math.min(1, bar.fraction))
        height: bar.height
        radius: bar.radius
        color: VeskTheme.violet
    }
}
