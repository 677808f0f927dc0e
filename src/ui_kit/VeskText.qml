import QtQuick

// The app's text: what it is given shows as written. Text reads markup by default, and markup from a vault, a
// packet or a website could fetch images from anywhere.
Text {
    textFormat: Text.PlainText
}
