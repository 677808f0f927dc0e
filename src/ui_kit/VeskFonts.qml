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
    readonly property font tileTitle: between({ family: family, weight: Font.Bold, letterSpacing: -0.15 }, 15.5)
    readonly property font groupTitle: Qt.font({ family: family, pixelSize: 15, weight: Font.ExtraBold })

    // Running text.
    readonly property font input: Qt.font({ family: family, pixelSize: 16 })
    readonly property font body: Qt.font({ family: family, pixelSize: 15 })
    readonly property font bodySmall: Qt.font({ family: family, pixelSize: 14 })
    readonly property font secondary: Qt.font({ family: family, pixelSize: 13 })
    readonly property font caption: Qt.font({ family: family, pixelSize: 12 })
    readonly property font note: between({ family: family, weight: Font.DemiBold }, 12.5)

    // Emphasis, labels and controls.
    readonly property font strong: Qt.font({ family: family, pixelSize: 14, weight: Font.Bold })
    readonly property font subtitle: Qt.font({ family: family, pixelSize: 13, weight: Font.Medium })
    readonly property font tileSubtitle: Qt.font({ family: family, pixelSize: 12, weight: Font.Medium })
    readonly property font label: Qt.font({ family: family, pixelSize: 15, weight: Font.Bold })
    readonly property font menuItem: Qt.font({ family: family, pixelSize: 15, weight: Font.Medium })
    readonly property font snack: Qt.font({ family: family, pixelSize: 14, weight: Font.Medium })
    readonly property font chip: Qt.font({ family: family, pixelSize: 12, weight: Font.Bold })
    readonly property font choice: between({ family: family, weight: Font.DemiBold }, 11.5)
    readonly property font choiceSelected: between({ family: family, weight: Font.ExtraBold }, 11.5)

    // The code digits of a card and the initial in its ring.
    readonly property font codeDigits: Qt.font({ family: family, pixelSize: 28, weight: Font.ExtraBold, letterSpacing: 2 })
    readonly property font initial: Qt.font({ family: family, pixelSize: 13, weight: Font.ExtraBold })

    // A font of a size between whole pixels. pixelSize, in Qt.font too, takes whole numbers only (12.5 would be
    // drawn at 12), so the size goes in as the points Qt draws that many pixels high: at the screen's dots per
    // inch, rounded, as Qt takes them.
    function between(properties: var, pixels: real): font {
        const sized = Qt.font(properties)
        sized.pointSize = pixels * 72 / Math.round(Screen.logicalPixelDensity * 25.4)
        return sized
    }
}
