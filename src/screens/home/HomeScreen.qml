import QtQuick
import QtQuick.Controls
import Zelvio.State
import Zelvio.Scanner
import Zelvio.Screens
import Zelvio.UiKit

// The first and main screen: the header, the vault by the state of the accounts list, and the scan dock.
Page {
    id: home
    readonly property int accountsStatus: AppState.accounts.status

    // Without an id the page adds an account.
    function openAccountEditor(accountId) {
        if (home.StackView.view)
            home.StackView.view.push(accountEditor, { accountId: accountId })
    }

    // The scanner pops itself right after accepting; the approval page follows once the home screen is on top
    // again, and only if it still is.
    property scanResult scannedSignIn
    function approveScannedSignIn(result) {
        scannedSignIn = result
        openApproval.restart()
    }
    Timer {
        id: openApproval
        interval: 0
        onTriggered: {
            const view = home.StackView.view
            if (view && view.currentItem === home)
                view.push(approvalPage, { request: home.scannedSignIn })
        }
    }

    // The camera list is looked up early, so the scanner opens without waiting for it.
    Component.onCompleted: CameraHub.prewarm()

    background: Rectangle {
        color: VeskTheme.page
        HomeAmbientWash {
            anchors.fill: parent
        }
    }

    HomeHeader {
        id: header
        width: parent.width
        onAddAccount: home.openAccountEditor("")
        onOpenPasswords: if (home.StackView.view) home.StackView.view.push(passwordsPage)
        onOpenSettings: if (home.StackView.view) home.StackView.view.push(settingsPage)
    }

    Loader {
        id: content
        objectName: "homeContent"
        // Scrolled content stops at the header instead of covering its buttons.
        clip: true
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        sourceComponent: home.accountsStatus === ListNotifier.Loading ? loading
                       : home.accountsStatus === ListNotifier.Failed ? vaultError
                       : AppState.accounts.count === 0 ? firstRun : vaultList
    }
    // The views below reach this page through here: Qt 6.4's Loader cannot build bound components, so the
    // components cannot name the page's id.
    Connections {
        target: content.item
        ignoreUnknownSignals: true
        function onAddAccount() { home.openAccountEditor("") }
        function onEditRequested(accountId: string) { home.openAccountEditor(accountId) }
    }

    Component {
        id: loading
        Item {
            objectName: "loadingView"
            BirdLoader {
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -VeskTheme.scanDockClearance / 2
                size: 40
                label: "Loading"
            }
        }
    }
    Component {
        id: vaultError
        VaultErrorView {
            objectName: "vaultErrorView"
            description: AppState.accounts.errorDescription
            retryable: AppState.accounts.retryable
            // One locked keyring holds the vault key and the settings: both are read again.
            onRetry: {
                AppState.vault.reload()
                AppState.settings.reload()
            }
        }
    }
    Component {
        id: firstRun
        FirstRunView {
            objectName: "firstRunView"
            bottomReserve: VeskTheme.scanDockClearance
        }
    }
    Component {
        id: vaultList
        VaultList {
            objectName: "vaultList"
            bottomReserve: VeskTheme.scanDockClearance
        }
    }

    ScanJewelDock {
        anchors.bottom: parent.bottom
        width: parent.width
        onScan: {
            CameraHub.prewarm()
            if (home.StackView.view)
                home.StackView.view.push(signInScanner)
        }
    }

    Component {
        id: accountEditor
        AddAccountScreen {}
    }
    Component {
        id: settingsPage
        SettingsScreen {}
    }
    Component {
        id: passwordsPage
        PasswordsScreen {}
    }
    Component {
        id: signInScanner
        CircularCodeCameraScreen {
            mode: CircularCodeCameraScreenState.SignIn
            onAccepted: result => home.approveScannedSignIn(result)
        }
    }
    Component {
        id: approvalPage
        ScanLoginApprovalScreen {
            onFinished: approved => {
                if (approved)
                    Messages.show("Sign-in approved", 4000)
            }
        }
    }
}
