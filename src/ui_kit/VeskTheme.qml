pragma Singleton
import QtQuick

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

    // Brand colors and the further accents of the pastel set.
    readonly property color violet: "#7C6FF0"
    readonly property color teal: "#5CCBB4"
    readonly property color pink: "#F38FB6"
    readonly property color amber: "#F6B964"
    readonly property color sky: "#6FB1F0"

    readonly property color scaffold: "#FBFAFF"
    readonly property color divider: "#EDEAF6"
    readonly property color snackBar: "#2A2440"
    readonly property color switchTrackOff: isDark ? "#3A3546" : "#E5E0F1"

    readonly property string fontFamily: "Roboto"
    readonly property string iconFontFamily: "Material Icons"

    readonly property int cardRadius: 20
    readonly property int buttonRadius: 16
    readonly property int dialogRadius: 28
    readonly property int headerHeight: 56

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
