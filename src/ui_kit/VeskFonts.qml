pragma Singleton
import QtQuick

// The text roles: every text of the app takes its face, size and weight from one of these, never from literals.
QtObject {
    readonly property string family: "Roboto"
    readonly property string symbolFamily: "Material Icons"

    // Page and section titles, largest first.
    readonly property font headline: Qt.font({ family: family, pixelSize: 22, weight: Font.ExtraBold })
    readonly property font pageTitle: Qt.font({ family: family, pixelSize: 20, weight: Font.ExtraBold })
    readonly property font heading: Qt.font({ family: family, pixelSize: 18, weight: Font.ExtraBold })
    readonly property font sectionHeading: Qt.font({ family: family, pixelSize: 17, weight: Font.ExtraBold })
    readonly property font dialogTitle: Qt.font({ family: family, pixelSize: 18, weight: Font.Bold })
    readonly property font title: Qt.font({ family: family, pixelSize: 16, weight: Font.Bold })
    readonly property font tileTitle: Qt.font({ family: family, pixelSize: 16, weight: Font.Bold, letterSpacing: -0.15 })
    readonly property font groupTitle: Qt.font({ family: family, pixelSize: 15, weight: Font.ExtraBold })

    // Running text.
    readonly property font input: Qt.font({ family: family, pixelSize: 16 })
    readonly property font body: Qt.font({ family: family, pixelSize: 15 })
    readonly property font bodySmall: Qt.font({ family: family, pixelSize: 14 })
    readonly property font secondary: Qt.font({ family: family, pixelSize: 13 })
    readonly property font caption: Qt.font({ family: family, pixelSize: 12 })
    // Drawn by VeskFractionalText at noteSize.
    readonly property font note: Qt.font({ family: family, weight: Font.DemiBold })
    readonly property real noteSize: 12.5

    // Emphasis, labels and controls.
    readonly property font strong: Qt.font({ family: family, pixelSize: 14, weight: Font.Bold })
    readonly property font subtitle: Qt.font({ family: family, pixelSize: 13, weight: Font.Medium })
    readonly property font tileSubtitle: Qt.font({ family: family, pixelSize: 12, weight: Font.Medium })
    readonly property font label: Qt.font({ family: family, pixelSize: 15, weight: Font.Bold })
    readonly property font menuItem: Qt.font({ family: family, pixelSize: 15, weight: Font.Medium })
    readonly property font snack: Qt.font({ family: family, pixelSize: 14, weight: Font.Medium })
    readonly property font chip: Qt.font({ family: family, pixelSize: 12, weight: Font.Bold })
    readonly property font choice: Qt.font({ family: family, pixelSize: 12, weight: Font.DemiBold })
    readonly property font choiceSelected: Qt.font({ family: family, pixelSize: 12, weight: Font.ExtraBold })

    // The code digits of a card and the initial in its ring.
    readonly property font codeDigits: Qt.font({ family: family, pixelSize: 28, weight: Font.ExtraBold, letterSpacing: 2 })
    readonly property font initial: Qt.font({ family: family, pixelSize: 13, weight: Font.ExtraBold })
}
