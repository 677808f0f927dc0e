import QtQuick

// A thin indeterminate progress bar: a violet segment that sweeps across a faint track while `running`.
Rectangle {
    id: bar
    property bool running: visible

    implicitWidth: 200
    implicitHeight: 4
    radius: height / 2
    color: VeskTheme.withAlpha(VeskTheme.violet, 0.14)
    clip: true
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "Working"

    Rectangle {
        id: segment
        width: bar.width * 0.35
        height: bar.height
        radius: bar.radius
        color: VeskTheme.violet
        x: -width
        NumberAnimation on x {
            running: bar.running
            from: -segment.width
            to: bar.width
            duration: 1200
            loops: Animation.Infinite
            easing.type: Easing.InOutQuad
        }
    }
}
