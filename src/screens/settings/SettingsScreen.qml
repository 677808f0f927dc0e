pragma ComponentBehavior: Bound

import QtQuick
// The attached StackView and Overlay come from here; qmllint does not count them as uses.
import QtQuick.Controls // qmllint disable unused-imports
import QtQuick.Dialogs
import Zelvio.State
import Zelvio.Screens
import Zelvio.UiKit

// Everything that is not the code list: the two security switches, the way to the other pages, and the encrypted
// export and import of the vault. The page keeps nothing of its own; it shows the current settings.
SettingsPageScaffold {
    id: page
    // The file chosen for an import, waiting for its passphrase.
    property url pendingImport
    // A flow that finds the page covered or gone by the time a dialog answers stops there.
    readonly property bool shown: page.StackView.view !== null && page.StackView.view.currentItem === page

    title: "Settings"

    Component.onCompleted: AppVersion.fetch()

    SettingsScreenState {
        id: screenState
        objectName: "settingsScreenState"
        appState: AppState
        onMessageRequested: (text, milliseconds) => Messages.show(text, milliseconds)
        onExportSealed: {
            if (!page.shown) {
                screenState.discardExport()
                return
            }
            saveDialog.selectedFile = screenState.suggestedExportFile()
            saveDialog.open()
        }
    }

    function openPage(component, properties) {
        if (page.StackView.view)
            page.StackView.view.push(component, properties)
    }

    function startExport() {
        passphraseDialog.importing = false
        passphraseDialog.ask("Encrypt export")
    }

    function startImport() {
        openDialog.currentFolder = UserFolders.documents()
        openDialog.open()
    }

    function continueImport(file) {
        if (!page.shown)
            return
        page.pendingImport = file
        passphraseDialog.importing = true
        passphraseDialog.ask("Decrypt import")
    }

    PassphraseDialog {
        id: passphraseDialog
        // Which flow asked: the same dialog serves both.
        property bool importing
        objectName: "passphraseDialog"
        parent: Overlay.overlay
        // The passphrase goes straight to C++, which wipes it; nothing here keeps it.
        onPassphraseEntered: passphrase => {
            if (importing)
                screenState.importFrom(page.pendingImport, passphrase)
            else
                screenState.sealExport(passphrase)
        }
        onClosed: if (importing) page.pendingImport = ""
    }

    FileDialog {
        id: saveDialog
        objectName: "exportSaveDialog"
        title: "Save encrypted Zelvio export"
        fileMode: FileDialog.SaveFile
        // Qt's own dialog labels its button "Open" in every mode.
        acceptLabel: "Save"
        nameFilters: ["Zelvio export (*.zlx)"]
        defaultSuffix: "zlx"
        onAccepted: screenState.saveExport(UserFolders.typedFile(selectedFile, currentFolder))
        onRejected: screenState.discardExport()
    }

    FileDialog {
        id: openDialog
        objectName: "importOpenDialog"
        title: "Open encrypted Zelvio export"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Zelvio export (*.zlx)"]
        onAccepted: page.continueImport(selectedFile)
    }

    Component {
        id: placeholderPage
        PlaceholderPage {}
    }
    Component {
        id: passwordsPage
        PasswordsScreen {}
    }
    Component {
        id: cloudBackupPage
        CloudBackupScreen {}
    }
    Component {
        id: appUpdatesPage
        AppUpdatesScreen {}
    }
    Component {
        id: linkDevicePage
        LinkDeviceScreen {}
    }

    Flickable {
        id: scroller
        objectName: "settingsScroller"
        anchors.fill: parent
        contentHeight: content.height + 32
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            x: 16
            y: 8
            width: scroller.width - 32

            SettingsAboutHero {
                objectName: "aboutHero"
                anchors.horizontalCenter: parent.horizontalCenter
                subtitle: AppVersion.line
            }
            Item { width: 1; height: 24 }

            // A failed read keeps the switches off and the codes masked; nothing else reads the settings again.
            SettingsSurface {
                objectName: "settingsReadFailed"
                visible: AppState.settings.loadFailed
                width: parent.width
                height: readFailed.implicitHeight + 2 * padding
                padding: 18
                Column {
                    id: readFailed
                    width: parent.width
                    spacing: 14
                    VeskText {
                        width: parent.width
                        text: "Settings could not be read from the secure store."
                        color: VeskTheme.ink
                        font: VeskFonts.body
                        lineHeight: 1.35
                        wrapMode: Text.Wrap
                    }
                    VeskFilledButton {
                        objectName: "retrySettingsButton"
                        text: "Try again"
                        onClicked: AppState.settings.reload()
                    }
                }
            }
            Item { width: 1; height: 20; visible: AppState.settings.loadFailed }

            SettingsCard {
                width: parent.width
                SettingsSwitchTile {
                    objectName: "hideCodesSwitch"
                    title: "Hide authentication codes"
                    subtitle: "Obscure digits until you tap the eye on a card"
                    leading: SettingsPastelIcon { icon: VeskIcons.visibilityOff; label: "hide" }
                    value: AppState.settings.hideCodes
                    // No change before the first read: it would overwrite the stored value unseen.
                    changeAction: AppState.settings.hydrated ? (value => screenState.setHideCodes(value)) : null
                }
                SettingsSwitchTile {
                    objectName: "lockOnBackgroundSwitch"
                    title: "Lock when app leaves foreground"
                    subtitle: "Use device authentication when you return"
                    leading: SettingsPastelIcon { icon: VeskIcons.lockClock; label: "background" }
                    value: AppState.settings.lockOnBackground
                    changeAction: AppState.settings.hydrated ? (value => screenState.setLockOnBackground(value))
                                                             : null
                }
            }
            Item { width: 1; height: 20 }

            SettingsCard {
                width: parent.width
                SettingsListTile {
                    objectName: "passwordsRow"
                    title: "Passwords"
                    subtitle: "Saved logins in the encrypted vault"
                    leading: SettingsPastelIcon { icon: VeskIcons.key; label: "passwords" }
                    trailing: VeskSymbol { text: VeskIcons.chevronRight; size: 22; color: VeskTheme.muted }
                    onClicked: page.openPage(passwordsPage, {})
                }
                SettingsListTile {
                    objectName: "appUpdatesRow"
                    title: "App updates"
                    subtitle: "Check signed Zelvio releases for this device"
                    leading: SettingsPastelIcon { icon: VeskIcons.systemUpdate; label: "app-updates" }
                    trailing: VeskSymbol { text: VeskIcons.chevronRight; size: 22; color: VeskTheme.muted }
                    onClicked: page.openPage(appUpdatesPage, {})
                }
                SettingsListTile {
                    objectName: "linkDeviceRow"
                    title: "Link a device"
                    subtitle: "Copy every account, password, and scan-to-sign-in key to another phone"
                    leading: SettingsPastelIcon { icon: VeskIcons.linkedPhone; label: "link-device" }
                    trailing: VeskSymbol { text: VeskIcons.chevronRight; size: 22; color: VeskTheme.muted }
                    onClicked: page.openPage(linkDevicePage, {})
                }
                SettingsListTile {
                    objectName: "cloudBackupRow"
                    title: "Secure cloud backup"
                    subtitle: "Zero-knowledge backup with an offline recovery kit"
                    leading: SettingsPastelIcon { icon: VeskIcons.cloudDone; label: "cloud-backup" }
                    trailing: VeskSymbol { text: VeskIcons.chevronRight; size: 22; color: VeskTheme.muted }
                    onClicked: page.openPage(cloudBackupPage, {})
                }
            }
            Item { width: 1; height: 20 }

            SettingsCard {
                width: parent.width
                SettingsListTile {
                    objectName: "exportRow"
                    enabled: !screenState.busy
                    title: "Encrypted export"
                    subtitle: "AES-256-GCM with a recovery passphrase"
                    leading: SettingsPastelIcon { icon: VeskIcons.fileUpload; label: "export" }
                    onClicked: page.startExport()
                }
                SettingsListTile {
                    objectName: "importRow"
                    enabled: !screenState.busy
                    title: "Import encrypted vault"
                    subtitle: "Wrong passphrases and tampered files are rejected"
                    leading: SettingsPastelIcon { icon: VeskIcons.fileDownload; label: "import" }
                    onClicked: page.startImport()
                }
            }
            Item { width: 1; height: 20 }

            SettingsSurface {
                objectName: "securityBoundary"
                width: parent.width
                height: boundary.implicitHeight + 2 * padding
                padding: 18
                VeskText {
                    id: boundary
                    width: parent.width
                    text: "Security boundary\n\nAccount secrets and passwords are encrypted in the local vault. Its "
                          + "random master key is kept only by the operating-system secure store. Zelvio does not "
                          + "use plaintext fallback storage and does not accept standard QR or otpauth links."
                    color: VeskTheme.muted
                    font: VeskFonts.body
                    lineHeight: 1.35
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
