import QtQuick
import QtQuick.Shapes
import Zelvio.UiKit

// What a vault without accounts shows: a hero card that explains enrolment, and three steps. Everything here
// leads to adding an account.
Flickable {
    id: firstRun
    property real bottomReserve: 0
    signal addAccount()

    readonly property bool compact: height < 640
    contentHeight: Math.max(column.implicitHeight + 24, height - bottomReserve) + bottomReserve
    boundsBehavior: Flickable.DragAndOvershootBounds

    Column {
        id: column
        width: Math.min(firstRun.width - 32, 520)
        x: (firstRun.width - width) / 2
        y: Math.max(12, (firstRun.height - firstRun.bottomReserve - implicitHeight) / 2)
        spacing: firstRun.compact ? 12 : 18

        SettingsSurface {
            width: parent.width
            radius: VeskTheme.heroRadius
            padding: firstRun.compact ? 18 : 22
            implicitHeight: hero.implicitHeight + 2 * padding

            Column {
                id: hero
                width: parent.width
                spacing: firstRun.compact ? 10 : 14

                Item {
                    readonly property real ringSize: firstRun.compact ? 132 : 168
                    readonly property real iconSize: firstRun.compact ? 84 : 104
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: ringSize
                    height: ringSize

                    OrbitRings {
                        anchors.fill: parent
                    }
                    // The glow the icon sits in.
                    Shape {
                        id: glow
                        readonly property real radius: parent.iconSize / 2 + 22
                        anchors.centerIn: parent
                        width: 2 * radius
                        height: 2 * radius
                        ShapePath {
                            strokeWidth: -1
                            fillGradient: RadialGradient {
                                centerX: glow.radius
                                centerY: glow.radius
                                centerRadius: glow.radius
                                focalX: glow.radius
                                focalY: glow.radius
                                GradientStop { position: 0.55; color: VeskTheme.withAlpha(VeskTheme.violet, 0.30) }
                                GradientStop { position: 0.8; color: VeskTheme.withAlpha(VeskTheme.pink, 0.14) }
                                GradientStop { position: 1; color: VeskTheme.withAlpha(VeskTheme.sky, 0) }
                            }
                            startX: 0
                            startY: glow.radius
                            PathArc { x: 2 * glow.radius; y: glow.radius; radiusX: glow.radius; radiusY: glow.radius }
                            PathArc { x: 0; y: glow.radius; radiusX: glow.radius; radiusY: glow.radius }
                        }
                    }
                    AppIconImage {
                        anchors.centerIn: parent
                        width: parent.iconSize
                        height: parent.iconSize
                        radius: width / 2
                    }
                }
                VeskText {
                    width: parent.width
                    text: "A quiet vault for living codes"
                    color: VeskTheme.ink
                    font: VeskFonts.headline
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                }
                VeskText {
                    width: parent.width
                    text: "Codes stay on this device. Enroll with a Chirpel circular visual code — "
                          + "ordinary QR and otpauth links are rejected."
                    color: VeskTheme.muted
                    font: VeskFonts.bodySmall
                    lineHeight: 1.4
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Flow {
                    id: chips
                    objectName: "firstRunChips"
                    width: parent.width
                    spacing: 8
                    // The chips wrap where the card is too narrow for them; the Flow lays each line out from the
                    // left, and each line is then moved by half the room it leaves.
                    onPositioningComplete: {
                        let line = []
                        const centre = () => {
                            const last = line[line.length - 1]
                            const shift = (chips.width - last.x - last.width) / 2
                            for (const chip of line)
                                chip.x += shift
                        }
                        for (let i = 0; i < chips.children.length; ++i) {
                            const chip = chips.children[i]
                            if (line.length > 0 && chip.y !== line[0].y) {
                                centre()
                                line = []
                            }
                            line.push(chip)
                        }
                        if (line.length > 0)
                            centre()
                    }
                    VeskChip { icon: VeskIcons.lock; text: "Encrypted vault" }
                    VeskChip { icon: VeskIcons.phoneLocked; text: "On-device" }
                    VeskChip { icon: VeskIcons.circularCode; text: "Circular codes" }
                }
                VeskFilledButton {
                    width: parent.width
                    symbol: VeskIcons.add
                    text: "Add your first account"
                    onClicked: firstRun.addAccount()
                }
            }
        }

        SettingsSurface {
            width: parent.width
            radius: VeskTheme.heroRadius
            padding: firstRun.compact ? 16 : 20
            implicitHeight: howTo.implicitHeight + 2 * padding

            Column {
                id: howTo
                width: parent.width
                spacing: 4

                VeskText {
                    text: "How to use Zelvio"
                    color: VeskTheme.ink
                    font: VeskFonts.heading
                    Accessible.role: Accessible.Heading
                }
                VeskText {
                    width: parent.width
                    text: "Three quiet steps — then codes appear here every 30 seconds."
                    color: VeskTheme.muted
                    font: VeskFonts.secondary
                    wrapMode: Text.Wrap
                    bottomPadding: 4
                }
                HowToStep {
                    width: parent.width
                    number: 1
                    symbol: VeskIcons.circularCode
                    iconColor: VeskTheme.pink
                    title: "Open a circular visual code"
                    body: "In Chirpel (or another Zelvio-aware app), show the enrollment code — not a square QR."
                    onClicked: firstRun.addAccount()
                }
                HowToStep {
                    width: parent.width
                    number: 2
                    symbol: VeskIcons.camera
                    iconColor: VeskTheme.violet
                    title: "Scan or import the image"
                    body: "Tap Add account, then scan with the camera or pick the code from your gallery."
                    onClicked: firstRun.addAccount()
                }
                HowToStep {
                    width: parent.width
                    number: 3
                    symbol: VeskIcons.dialpad
                    iconColor: VeskTheme.teal
                    title: "Copy the rotating code"
                    body: "When you sign in, copy the 6-digit code from this home screen. It refreshes automatically."
                    onClicked: firstRun.addAccount()
                }
            }
        }
    }
}
