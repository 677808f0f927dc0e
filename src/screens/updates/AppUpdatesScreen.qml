import QtQuick
// The attached StackView comes from here; qmllint does not count it as a use.
import QtQuick.Controls // qmllint disable unused-imports
import Zelvio.State
import Zelvio.Screens
import Zelvio.UiKit

// The installed version, the published release and its download: checks by itself each time it opens, and closing
// it ends a running download.
SettingsPageScaffold {
    id: page
    readonly property int phase: updates.phase
    readonly property bool checking: phase === AppUpdatesScreenState.Checking

    title: "App updates"

    AppUpdatesScreenState {
        id: updates
        objectName: "appUpdatesState"
        appState: AppState
        onMessageRequested: text => Messages.show(text)
    }

    // Once the page has been drawn.
    StackView.onActivated: updates.bootstrap()

    Flickable {
        id: scroller
        objectName: "appUpdatesScroller"
        anchors.fill: parent
        contentHeight: content.height + 32
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            x: 16
            y: 8
            width: scroller.width - 32
            spacing: 16

            UpdateInfoCard {
                objectName: "installedVersionCard"
                title: "Installed version"
                value: updates.hasInstalledVersion ? "v" + updates.installedVersion : "-"
                detail: updates.buildLine
                badgeIcon: VeskIcons.verified
                accent: VeskTheme.violet
            }

            UpdateInfoCard {
                id: status
                objectName: "updateStatusCard"
                title: ["Updates", "Checking for updates", "Up to date", "Update available", "Downloading update",
                        "Package ready", "Could not check"][page.phase]
                value: updates.statusValue
                detail: updates.statusDetail
                badgeIcon: [VeskIcons.systemUpdate, "", VeskIcons.checkCircle, VeskIcons.systemUpdate,
                            VeskIcons.downloading, VeskIcons.installMobile, VeskIcons.errorOutline][page.phase]
                accent: [VeskTheme.sky, VeskTheme.sky, VeskTheme.success, VeskTheme.violet, VeskTheme.sky,
                         VeskTheme.violet, VeskTheme.fieldProblem][page.phase]
                loading: page.checking

                VeskText {
                    objectName: "downloadError"
                    visible: page.phase === AppUpdatesScreenState.UpdateAvailable && updates.errorText.length > 0
                    width: parent.width
                    text: updates.errorText
                    color: VeskTheme.fieldProblem
                    font: VeskFonts.bodySmall
                    wrapMode: Text.Wrap
                }
                VeskFilledButton {
                    objectName: "downloadButton"
                    visible: page.phase === AppUpdatesScreenState.UpdateAvailable
                    symbol: VeskIcons.download
                    text: "Download package"
                    onClicked: updates.downloadAndInstall()
                }
                UpdateProgressBar {
                    objectName: "downloadProgress"
                    visible: page.phase === AppUpdatesScreenState.Downloading
                    width: parent.width
                    fraction: updates.fraction
                }
                VeskOutlinedButton {
                    objectName: "cancelDownloadButton"
                    visible: page.phase === AppUpdatesScreenState.Downloading
                    text: "Cancel"
                    onClicked: updates.cancelDownload()
                }
                VeskFilledButton {
                    objectName: "openPackageButton"
                    visible: page.phase === AppUpdatesScreenState.ReadyToInstall
                    width: parent.width
                    text: "Open package"
                    onClicked: updates.installLocal()
                }
            }

            ChangelogCard {
                objectName: "changelogCard"
                visible: updates.hasRelease && updates.changelog.length > 0
                title: updates.updateAvailable ? "What's new" : "Installed release notes"
                groups: updates.changelog
            }

            UpdateInfoCard {
                objectName: "digestCard"
                visible: updates.hasRelease
                title: "SHA-256 verification"
                value: page.phase === AppUpdatesScreenState.ReadyToInstall ? "Verified on this device"
                                                                           : "Verified after download"
                body: updates.releaseDigest
                badgeIcon: VeskIcons.fingerprint
                accent: VeskTheme.teal

                // A text button with its symbol.
                VeskFilledButton {
                    objectName: "copyDigestButton"
                    fill: "transparent"
                    pressedFill: VeskTheme.withAlpha(VeskTheme.violet, 0.10)
                    ink: VeskTheme.violet
                    symbol: VeskIcons.copy
                    text: "Copy digest"
                    onClicked: updates.copyDigest()
                }
            }

            VeskFilledButton {
                objectName: "checkNowButton"
                width: parent.width
                enabled: updates.canCheck
                symbol: page.checking ? "" : VeskIcons.refresh
                text: page.checking ? "Checking\u2026" : "Check now"
                leading: page.checking ? checkingBird : null
                onClicked: updates.checkNow()
            }
            Component {
                id: checkingBird
                BirdLoader { size: 18; label: "Checking" }
            }

            VeskText {
                objectName: "manifestNote"
                width: parent.width
                text: "Zelvio downloads the signed package inside the app and verifies SHA-256 before opening it. "
                      + "Checks use the Vesk manifest on " + updates.manifestHost + "."
                color: VeskTheme.muted
                font: VeskFonts.secondary
                lineHeight: 1.35
                wrapMode: Text.Wrap
            }
        }
    }
}
