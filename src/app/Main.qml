import QtQuick
import QtQuick.Controls
import Zelvio.Screens
import Zelvio.UiKit

// The root view: a portrait window whose navigator starts at the home screen, with the bottom message above it.
ApplicationWindow {
    id: window
    width: 412
    height: 915
    visible: true
    title: "Zelvio"
    color: VeskTheme.page
    contentOrientation: Qt.PortraitOrientation

    StackView {
        id: navigator
        objectName: "navigator"
        anchors.fill: parent
        initialItem: HomeScreen {}
        // Pages change without animation on Linux.
        pushEnter: null
        pushExit: null
        popEnter: null
        popExit: null
        replaceEnter: null
        replaceExit: null
    }

    // Messages float clear of the home screen's scan dock.
    VeskSnackBar {
        id: bottomMessage
        objectName: "bottomMessage"
        bottomMargin: navigator.depth > 1 ? 16 + VeskTheme.safeBottomInset : VeskTheme.scanDockClearance
    }
    Connections {
        target: Messages
        function onRequested(text, milliseconds) {
            bottomMessage.show(text, milliseconds)
        }
    }
}
