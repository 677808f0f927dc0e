import QtQml

// One choice of a SettingsChoicePicker.
QtObject {
    property var value
    property string label
    property string icon
}
