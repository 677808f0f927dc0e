import QtQuick

// A settings row with a switch: a tap anywhere on the row calls `changeAction` with the flipped value. Without a
// change action the row is shown disabled and ignores taps.
SettingsListTile {
    id: tile
    property bool value
    // function (bool) or null.
    property var changeAction: null

    enabled: changeAction !== null
    opacity: enabled ? 1 : 0.6
    checkable: false
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: value

    trailing: VeskSwitch {
        checked: tile.value
        enabled: tile.enabled
    }
    onClicked: {
        // Called through a local: the linter cannot tell that a var property holds a function.
        const action = changeAction
        action(!value)
    }
}
