import QtQuick
import QtQuick.Controls
import Zelvio.State
import Zelvio.Screens
import Zelvio.UiKit

// The first and main screen: the header, the vault by the state of the accounts list, and the scan dock.
Page {
    id: home
    readonly property real bottomReserve: VeskTheme.scanDockClearance
    readonly property int accountsStatus: AppState.accounts.status

    function openPage(title) {
        if (home.StackView.view)
            home.StackView.view.push(placeholderPage, { title: title })
    }

    background: Rectangle {
        color: VeskTheme.page
        HomeAmbientWash {
            anchors.fill: parent
        }
    }

    HomeHeader {
        id: header
        width: parent.width
        onAddAccount: home.openPage("Add account")
        onOpenPasswords: home.openPage("Passwords")
        onOpenSettings: home.openPage("Settings")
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

    Component {
        id: loading
        Item {
            objectName: "loadingView"
            BirdLoader {
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -home.bottomReserve / 2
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
            bottomReserve: home.bottomReserve
            onAddAccount: home.openPage("Add account")
        }
    }
    Component {
        id: vaultList
        VaultList {
            objectName: "vaultList"
            bottomReserve: home.bottomReserve
            onEditRequested: home.openPage("Edit account")
        }
    }

    ScanJewelDock {
        anchors.bottom: parent.bottom
        width: parent.width
        onScan: home.openPage("Scan to sign-in")
    }

    Component {
        id: placeholderPage
        PlaceholderPage {}
    }
}
