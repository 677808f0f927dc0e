import QtQuick

// The outlined button of the theme: the filled button's shape in violet ink on a hairline, for the second choice
// beside a filled one.
VeskFilledButton {
    fill: "transparent"
    pressedFill: VeskTheme.withAlpha(VeskTheme.violet, 0.10)
    ink: VeskTheme.violet
    edge: VeskTheme.withAlpha(VeskTheme.violet, 0.45)
}
