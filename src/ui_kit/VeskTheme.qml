pragma Singleton
import QtQuick
import Zelvio.UiKit

// The one look of every page (the light theme): palette roles, brand colors and the metrics of the shared
// pieces. `isDark` switches every palette lookup.
QtObject {
    property bool isDark: false

    // Palette lookups: the value of a role in the dark or the light scheme.
    function inkOf(dark) { return dark ? "#F2EDF6" : "#1A1430" }
    function mutedOf(dark) { return dark ? "#B5ADC2" : "#6B6390" }
    function strokeOf(dark) { return dark ? "#45C9BEDC" : "#E9E4F5" }
    function panelOf(dark) { return dark ? "#2E2A38" : "#FFFFFF" }
    function pageOf(dark) { return dark ? "#1A1624" : "#F7F5FC" }

    // The roles in the current scheme.
    readonly property color ink: inkOf(isDark)
    readonly property color muted: mutedOf(isDark)
    readonly property color stroke: strokeOf(isDark)
    readonly property color panel: panelOf(isDark)
    readonly property color page: pageOf(isDark)

    // Brand colors and the further accents of the pastel set; the palette (C++) owns their values and order.
    readonly property color violet: VeskAccents.violet
    readonly property color teal: VeskAccents.teal
    readonly property color pink: VeskAccents.pink
    readonly property color amber: VeskAccents.amber
    readonly property color sky: VeskAccents.sky
    // The two pastels of the panels' diagonal wash.
    readonly property color violetPastel: VeskAccents.violetPastel
    readonly property color skyPastel: VeskAccents.skyPastel

    readonly property color scaffold: "#FBFAFF"
    readonly property color divider: "#EDEAF6"
    readonly property color snackBar: "#2A2440"
    // Messages under a field that was filled in wrongly.
    readonly property color fieldProblem: "#C8334B"
    readonly property color success: "#3AA76D"
    readonly property color switchTrackOff: isDark ? "#3A3546" : "#E5E0F1"
    // Pressed header buttons, and the first stop of a selected choice tile.
    readonly property color pressedPanel: "#F3F1FB"
    readonly property color selectedTile: "#F4F1FF"
    // The scan button's gem, top to bottom, at rest and pressed.
    readonly property color gemTop: "#9186F7"
    readonly property color gemBottom: "#6A5CE6"
    readonly property color gemPressedTop: "#6E61E6"
    readonly property color gemPressedBottom: "#5A4CD6"

    // Corner radii, smallest first: wells and menu rows, tiles and menus, cards, surfaces, heroes and dialogs.
    readonly property int smallRadius: 12
    readonly property int tileRadius: 16
    readonly property int buttonRadius: 16
    readonly property int cardRadius: 20
    readonly property int surfaceRadius: 24
    readonly property int heroRadius: 28
    readonly property int dialogRadius: 28
    readonly property int headerHeight: 56

    // The home screen's floating scan dock: its height over the bottom safe area (no safe area on a desktop
    // window; phones keep at least 10 units free), and the room below content that stays clear of it.
    readonly property int safeBottomInset: 10
    readonly property int scanDockHeight: 94 + safeBottomInset + 16
    readonly property int scanDockClearance: scanDockHeight + 16

    // A color value from a color or its text ("white", "#7C6FF0").
    function asColor(value) {
        return typeof value === "string" ? Qt.color(value) : value
    }

    // `color` with its alpha replaced by `opacity`.
    function withAlpha(color, opacity) {
        const c = asColor(color)
        return Qt.rgba(c.r, c.g, c.b, opacity)
    }

    // The color `amount` of the way from `from` to `to`, alpha included.
    function blend(from, to, amount) {
        const a = asColor(from)
        const b = asColor(to)
        return Qt.rgba(a.r + (b.r - a.r) * amount, a.g + (b.g - a.g) * amount, a.b + (b.b - a.b) * amount,
                       a.a + (b.a - a.a) * amount)
    }
}
