import QtQuick

// Where a platform autofill service would be switched on for the saved logins. This edition has none, so the card
// shows nothing and takes no room; it still refreshes when shown and whenever the app comes back to the front.
Item {
    id: card
    // How often the card has redrawn itself; there is no platform state to read.
    property int refreshes: 0

    implicitWidth: 0
    implicitHeight: 0

    function refresh() {
        refreshes += 1
    }

    Component.onCompleted: if (visible) refresh()
    onVisibleChanged: if (visible) refresh()

    Connections {
        target: Qt.application
        enabled: card.visible
        function onStateChanged() {
            // The linter reads Qt.application as the QML engine's type, which has no state.
            if (Qt.application.state === Qt.ApplicationActive) // qmllint disable type
                card.refresh()
        }
    }
}
