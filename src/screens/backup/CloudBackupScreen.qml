pragma ComponentBehavior: Bound

import QtQuick
// The attached StackView and Overlay come from here; qmllint does not count them as uses.
import QtQuick.Controls // qmllint disable unused-imports
import QtQuick.Dialogs
import Zelvio.State
import Zelvio.Screens
import Zelvio.UiKit

// The zero-knowledge cloud backup: what this phone holds, how recovery works, and the actions on the kit and the
// server copy. The page asks for passphrases, files and confirmations; everything else happens in its state.
SettingsPageScaffold {
    id: page
    // A restore that started without a kit continues once the kit chosen for it is open.
    property bool restoreAfterImport
    // A flow that finds the page covered or gone by the time a dialog answers stops there.
    readonly property bool shown: page.StackView.view !== null && page.StackView.view.currentItem === page

    readonly property bool protectedState: backup.hasKit && backup.hasBackup
    readonly property color statusAccent: protectedState ? VeskTheme.teal : backup.hasKit ? VeskTheme.violet
                                                                                          : VeskTheme.sky

    title: "Secure backup"

    CloudBackupScreenState {
        id: backup
        objectName: "cloudBackupState"
        appState: AppState
        onMessageRequested: text => Messages.show(text)
        onKitReady: if (page.shown) kitDialog.open()
        onRestorePassphraseNeeded: {
            if (!page.shown) {
                backup.discardRestore()
                return
            }
            passphraseDialog.restoring = true
            passphraseDialog.ask("Decrypt cloud backup")
        }
        onReplaceConfirmationNeeded: body => {
            if (!page.shown) {
                backup.discardRestore()
                return
            }
            page.confirm("restore", "Replace local vault?", body, "Replace vault")
        }
    }

    function confirm(purpose, title, body, confirmLabel) {
        confirmDialog.purpose = purpose
        confirmDialog.title = title
        confirmDialog.text = body
        confirmDialog.confirmText = confirmLabel
        confirmDialog.open()
    }

    function useKitRow() {
        if (backup.hasKit)
            kitDialog.open()
        else
            backup.createKit()
    }

    function importKit(thenRestore) {
        page.restoreAfterImport = thenRestore
        importDialog.open()
    }

    function startBackup() {
        passphraseDialog.restoring = false
        passphraseDialog.ask("Encrypt cloud backup")
    }

    function restore() {
        if (backup.hasKit)
            backup.startRestore()
        else
            page.importKit(true)
    }

    function rotate() {
        page.confirm("rotate", "Rotate backup token?",
                     "All previously exported recovery kits will stop working immediately. Export the new kit before "
                     + "leaving this page.", "Rotate token")
    }

    function deleteBackup() {
        if (backup.hasBackup)
            page.confirm("delete", "Delete cloud backup?",
                         "This permanently deletes the only server copy. This cannot be undone.", "Delete permanently")
        else
            page.confirm("delete", "Remove recovery kit?", "This removes the locally stored recovery credentials.",
                         "Remove kit")
    }

    RecoveryKitDialog {
        id: kitDialog
        objectName: "recoveryKitDialog"
        parent: Overlay.overlay
        onCopyChosen: {
            kitDialog.close()
            backup.copyKit()
        }
        onSaveChosen: {
            kitDialog.close()
            saveDialog.selectedFile = backup.suggestedKitFile()
            saveDialog.open()
        }
    }

    KitImportDialog {
        id: importDialog
        objectName: "kitImportDialog"
        parent: Overlay.overlay
        onFileChosen: {
            openDialog.currentFolder = UserFolders.documents()
            openDialog.open()
        }
        onClipboardChosen: backup.openKitFromClipboard(page.restoreAfterImport)
    }

    PassphraseDialog {
        id: passphraseDialog
        // Which flow asked: the same dialog serves both.
        property bool restoring
        objectName: "passphraseDialog"
        parent: Overlay.overlay
        hint: "At least 12 characters; never sent to the server"
        // The passphrase goes straight to C++, which wipes it; nothing here keeps it.
        onPassphraseEntered: passphrase => {
            if (restoring)
                backup.decryptRestore(passphrase)
            else
                backup.backUp(passphrase)
        }
        onRejected: if (restoring) backup.discardRestore()
    }

    VeskConfirmDialog {
        id: confirmDialog
        // What a yes does: "restore", "rotate" or "delete".
        property string purpose
        objectName: "backupConfirmDialog"
        parent: Overlay.overlay
        onAccepted: {
            if (purpose === "restore")
                backup.confirmRestore()
            else if (purpose === "rotate")
                backup.rotate()
            else
                backup.remove()
        }
        onRejected: if (purpose === "restore") backup.discardRestore()
    }

    FileDialog {
        id: saveDialog
        objectName: "kitSaveDialog"
        title: "Save Zelvio recovery kit"
        fileMode: FileDialog.SaveFile
        // Qt's own dialog labels its button "Open" in every mode.
        acceptLabel: "Save"
        nameFilters: ["Zelvio recovery kit (*.json)"]
        defaultSuffix: "json"
        onAccepted: backup.saveKit(UserFolders.typedFile(selectedFile, currentFolder))
    }

    FileDialog {
        id: openDialog
        objectName: "kitOpenDialog"
        title: "Open Zelvio recovery kit"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Zelvio recovery kit (*.json)"]
        onAccepted: backup.openKitFile(selectedFile, page.restoreAfterImport)
    }

    Flickable {
        id: scroller
        objectName: "backupScroller"
        anchors.fill: parent
        contentHeight: content.height + 32
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            x: 16
            y: 8
            width: scroller.width - 32
            spacing: 20

            SettingsSurface {
                objectName: "backupStatus"
                width: parent.width
                height: status.implicitHeight + 2 * padding
                padding: 20
                Column {
                    id: status
                    width: parent.width
                    spacing: 12
                    SettingsPastelIcon {
                        icon: page.protectedState ? VeskIcons.gppGood : backup.hasKit ? VeskIcons.shield
                                                                                      : VeskIcons.cloudQueue
                        label: "backup"
                        iconColor: page.statusAccent
                    }
                    VeskText {
                        objectName: "backupHeadline"
                        width: parent.width
                        text: page.protectedState ? "Your vault is protected"
                                                  : backup.hasKit ? "Kit ready — back up next" : "Protect this vault"
                        color: VeskTheme.ink
                        font: VeskFonts.headline
                        wrapMode: Text.Wrap
                    }
                    VeskText {
                        width: parent.width
                        text: page.protectedState
                              ? "An encrypted copy is on the server. A new phone can restore it with your recovery "
                                + "kit and passphrase."
                              : backup.hasKit
                                ? "The recovery kit is on this phone. Choose a passphrase and upload an encrypted "
                                  + "copy so you can recover if this device is lost."
                                : "Create a recovery kit, then back up. If you lose this phone, another device can "
                                  + "restore your accounts without Vesk ever reading them."
                        color: VeskTheme.muted
                        font: VeskFonts.body
                        lineHeight: 1.35
                        wrapMode: Text.Wrap
                    }
                    Flow {
                        width: parent.width
                        spacing: 8
                        BackupStatusChip {
                            objectName: "kitChip"
                            label: backup.hasKit ? "Kit on this phone" : "No recovery kit"
                            accent: VeskTheme.violet
                            active: backup.hasKit
                        }
                        BackupStatusChip {
                            objectName: "backupChip"
                            label: backup.hasBackup ? "Encrypted backup saved"
                                                    : backup.loadFailed ? "Backup not checked" : "No backup yet"
                            accent: VeskTheme.teal
                            active: backup.hasBackup
                        }
                    }
                    VeskBusyBar {
                        objectName: "backupBusyBar"
                        visible: backup.busy
                        width: parent.width
                    }
                }
            }

            // After a failed load the server copy is unknown: the stored kit stays as it is until a load succeeds.
            SettingsSurface {
                objectName: "backupLoadFailed"
                visible: backup.loadFailed
                width: parent.width
                height: loadFailed.implicitHeight + 2 * padding
                padding: 18
                Column {
                    id: loadFailed
                    width: parent.width
                    spacing: 14
                    VeskText {
                        width: parent.width
                        text: "The cloud backup could not be checked. Any recovery kit stored on this phone stays "
                              + "as it is until it can be."
                        color: VeskTheme.ink
                        font: VeskFonts.body
                        lineHeight: 1.35
                        wrapMode: Text.Wrap
                    }
                    VeskFilledButton {
                        objectName: "retryBackupLoadButton"
                        enabled: !backup.busy
                        text: "Try again"
                        onClicked: backup.reload()
                    }
                }
            }

            SettingsSurface {
                objectName: "howItWorks"
                width: parent.width
                height: howItWorks.implicitHeight + 2 * padding
                padding: 20
                Column {
                    id: howItWorks
                    width: parent.width
                    spacing: 16
                    VeskText {
                        width: parent.width
                        text: "How it works"
                        color: VeskTheme.ink
                        font: VeskFonts.sectionHeading
                        Accessible.role: Accessible.Heading
                    }
                    VeskText {
                        width: parent.width
                        text: "Recovery takes two secrets you keep, plus an encrypted copy on the server. Vesk can see "
                              + "none of them in a usable form."
                        color: VeskTheme.muted
                        font: VeskFonts.body
                        lineHeight: 1.35
                        wrapMode: Text.Wrap
                    }
                    HowItWorksStep {
                        width: parent.width
                        number: 1
                        accent: VeskTheme.violet
                        icon: VeskIcons.key
                        title: "Recovery kit"
                        text: "A small file you save offline. A new phone uses it to find your backup. It does not "
                              + "contain accounts or codes."
                    }
                    HowItWorksStep {
                        width: parent.width
                        number: 2
                        accent: VeskTheme.pink
                        icon: VeskIcons.password
                        title: "Passphrase"
                        text: "You choose this when you back up. It locks the vault. It is never stored in the kit "
                              + "and never sent to the server."
                    }
                    HowItWorksStep {
                        width: parent.width
                        number: 3
                        accent: VeskTheme.teal
                        icon: VeskIcons.cloudDone
                        title: "Encrypted cloud copy"
                        text: "Only ciphertext sits on Vesk servers. Restore needs both the kit and the passphrase. "
                              + "Nobody at Vesk can open it."
                    }
                }
            }

            SettingsCard {
                width: parent.width
                SettingsListTile {
                    objectName: "kitRow"
                    enabled: backup.canUseKitRow
                    title: backup.hasKit ? "Save recovery kit" : "Create recovery kit"
                    subtitle: backup.hasKit ? "Copy or save a spare. Keep it somewhere safe."
                                            : "Make the file a new phone will need to find your backup"
                    leading: SettingsPastelIcon { icon: VeskIcons.key; label: "recovery-kit" }
                    onClicked: page.useKitRow()
                }
                SettingsListTile {
                    objectName: "importKitRow"
                    enabled: backup.canOpenKit
                    title: "Open a recovery kit"
                    subtitle: "Use a saved kit on this device"
                    leading: SettingsPastelIcon { icon: VeskIcons.folderOpen; label: "import-kit" }
                    onClicked: page.importKit(false)
                }
                SettingsListTile {
                    objectName: "uploadRow"
                    enabled: backup.canBackUp
                    title: "Back up now"
                    subtitle: "Encrypt accounts with a passphrase and upload"
                    leading: SettingsPastelIcon { icon: VeskIcons.cloudUpload; label: "upload" }
                    onClicked: page.startBackup()
                }
                SettingsListTile {
                    objectName: "restoreRow"
                    enabled: backup.canRestore
                    title: "Restore on this device"
                    subtitle: "Needs a recovery kit and your passphrase"
                    leading: SettingsPastelIcon { icon: VeskIcons.restore; label: "restore" }
                    onClicked: page.restore()
                }
            }

            SettingsCard {
                width: parent.width
                SettingsListTile {
                    objectName: "rotateRow"
                    enabled: backup.canRotate
                    title: "Replace recovery kit"
                    subtitle: "Old saved copies stop working. Export the new one."
                    leading: SettingsPastelIcon { icon: VeskIcons.autorenew; label: "rotate" }
                    onClicked: page.rotate()
                }
                SettingsListTile {
                    objectName: "deleteBackupRow"
                    enabled: backup.canDelete
                    title: "Delete cloud backup"
                    subtitle: "Remove the server copy and the kit on this phone"
                    leading: SettingsPastelIcon { icon: VeskIcons.deleteForever; label: "delete" }
                    onClicked: page.deleteBackup()
                }
            }

            SettingsSurface {
                objectName: "backupClosing"
                width: parent.width
                height: closing.implicitHeight + 2 * padding
                padding: 18
                VeskText {
                    id: closing
                    width: parent.width
                    text: "Keep the recovery kit and passphrase in two different places. If both are lost, the backup "
                          + "cannot be recovered — not by you, and not by Vesk."
                    color: VeskTheme.muted
                    font: VeskFonts.body
                    lineHeight: 1.35
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
