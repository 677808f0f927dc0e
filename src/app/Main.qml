pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Zelvio.App
import Zelvio.Screens
import Zelvio.State
import Zelvio.UiKit

// The root view: a portrait window whose navigator starts at the home screen, with the bottom message above it and
// the lock overlay above everything.
ApplicationWindow {
    id: window
    width: 412
    height: 915
    visible: true
    title: "Zelvio"
    color: VeskTheme.page
    // Upright or upside down on a phone, never landscape.
    contentOrientation: Screen.orientation === Qt.InvertedPortraitOrientation ? Qt.InvertedPortraitOrientation
                                                                              : Qt.PortraitOrientation

    // A window made wider than a phone keeps the pages in a portrait column down its middle.
    Item {
        id: portraitColumn
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, Math.max(360, Math.round(parent.height * 0.6)))
        height: parent.height
    }

    StackView {
        id: navigator
        objectName: "navigator"
        anchors.fill: portraitColumn
        initialItem: HomeScreen {}
        // Pages change without animation on Linux.
        pushEnter: null
        pushExit: null
        popEnter: null
        popExit: null
        replaceEnter: null
        replaceExit: null

        // Escape, Alt+Left and the Back key leave the page on top as its back arrow does, dropping what a form
        // holds; the home page stays. Made inside the navigator, the shortcut waits while a popup is open, which
        // takes the keys as its cancel.
        Shortcut {
            sequences: ["Escape", "Alt+Left", "Back"]
            enabled: navigator.depth > 1 && !AppLockController.locked
            onActivated: navigator.pop()
        }
    }

    // Messages float clear of the home screen's scan dock and of the actions along a page's bottom.
    VeskSnackBar {
        id: bottomMessage
        objectName: "bottomMessage"
        anchors.left: portraitColumn.left
        anchors.right: portraitColumn.right
        readonly property SettingsPageScaffold topPage: navigator.currentItem as SettingsPageScaffold
        bottomMargin: navigator.depth === 1 ? VeskTheme.scanDockClearance
                      : 16 + Math.max(VeskTheme.safeBottomInset, topPage ? topPage.bottomActionsHeight : 0)
    }
    // Links from the start, the desktop and second starts: imports and sign-in requests.
    DeepLinkRouter {
        id: deepLinks
        objectName: "deepLinks"
        appState: AppState
        links: IncomingLinks
        onSignInRequested: request => navigator.push(linkedApproval, { request: request })
        onMessageRequested: text => Messages.show(text)
        // A sign-in request held while locked opens once the user unlocks.
        lock: AppLockController
    }
    Component.onCompleted: deepLinks.startDeepLinks()
    Connections {
        target: AppLockController
        function onUnlocked() { deepLinks.maybeOpenPendingSignIn() }
    }
    LockOverlay {}
    Component {
        id: linkedApproval
        ScanLoginApprovalScreen {
            id: linkedPage
            property bool approved: false
            onFinished: result => linkedPage.approved = result
            StackView.onRemoved: deepLinks.signInClosed(linkedPage.approved)
        }
    }

    Connections {
        target: Messages
        function onRequested(text, milliseconds) {
            bottomMessage.show(text, milliseconds)
        }
    }
}
