pragma ComponentBehavior: Bound

import QtQuick
// The attached StackView and Overlay come from here; qmllint does not count them as uses.
import QtQuick.Controls // qmllint disable unused-imports
import Zelvio.State
import Zelvio.Scanner
import Zelvio.Screens
import Zelvio.UiKit

// Copies this whole vault to another phone: Show parks it at the relay under a circle and a PIN, Scan reads the
// other phone's circle and imports what it carries. The page asks for the PIN and the confirmation; everything
// else happens in its state, which deletes the shown circle's envelope when the page closes.
SettingsPageScaffold {
    id: page
    property string mode: "show"
    // A flow that finds the page covered or gone by the time a dialog would open stops there.
    readonly property bool shown: page.StackView.view !== null && page.StackView.view.currentItem === page

    title: "Link a device"

    LinkDeviceScreenState {
        id: link
        objectName: "linkDeviceState"
        appState: AppState
        onPinNeeded: {
            if (page.shown)
                pinDialog.open()
            else
                link.cancelPin()
        }
        onReplaceConfirmationNeeded: {
            if (page.shown)
                replaceDialog.open()
            else
                link.answerReplace(false)
        }
    }

    // The scanner pops itself right after accepting; the PIN is asked once this page is on top again.
    property scanResult scanned
    Timer {
        id: importAfterScan
        interval: 0
        onTriggered: if (page.shown) link.importScanned(page.scanned)
    }

    LinkPinDialog {
        id: pinDialog
        objectName: "linkPinDialog"
        parent: Overlay.overlay
        // The PIN goes straight to C++, which wipes it; nothing here keeps it.
        onPinEntered: pin => link.enterPin(pin)
        onRejected: link.cancelPin()
    }

    VeskConfirmDialog {
        id: replaceDialog
        objectName: "linkReplaceDialog"
        parent: Overlay.overlay
        title: "Replace matching items?"
        text: "This copies every authenticator account, saved password, and scan-to-sign-in key from the other phone. "
              + "Matching items on this phone are replaced. Extra items stay."
        confirmText: "Link"
        onAccepted: link.answerReplace(true)
        onRejected: link.answerReplace(false)
    }

    CodePicturePicker {
        id: picturePicker
        objectName: "linkPicturePicker"
        nameFilters: link.pictureNameFilters
        onAccepted: if (page.shown) link.importPicture(selectedFile)
    }

    Component {
        id: cameraScanner
        CircularCodeCameraScreen {
            mode: CircularCodeCameraScreenState.DeviceLink
            onAccepted: result => {
                page.scanned = result
                importAfterScan.restart()
            }
        }
    }

    Flickable {
        id: scroller
        objectName: "linkDeviceScroller"
        anchors.fill: parent
        contentHeight: content.height + 32
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            x: 16
            y: 16
            width: scroller.width - 32
            spacing: 16

            SettingsSurface {
                width: parent.width
                height: intro.implicitHeight + 2 * padding
                padding: 18
                VeskText {
                    id: intro
                    width: parent.width
                    text: "Copy this entire Zelvio onto another phone or desktop — every authenticator account, every "
                          + "saved password, and every scan-to-sign-in key (Form Wright, Postrix, and anything else "
                          + "Zelvio can approve). Works between Android and Ubuntu Touch."
                    color: VeskTheme.ink
                    font: VeskFonts.body
                    lineHeight: 1.35
                    wrapMode: Text.Wrap
                }
            }

            SettingsChoicePicker {
                objectName: "linkModePicker"
                width: parent.width
                selectedValue: page.mode
                choices: [
                    SettingsChoice { value: "show"; label: "Show"; icon: VeskIcons.qrCode },
                    SettingsChoice { value: "scan"; label: "Scan"; icon: VeskIcons.camera }
                ]
                onChoiceSelected: value => page.mode = value
            }

            SettingsCard {
                objectName: "linkShowCard"
                visible: page.mode === "show"
                width: parent.width

                Column {
                    width: parent.width
                    leftPadding: 18
                    rightPadding: 18
                    topPadding: 20
                    bottomPadding: 8
                    spacing: 0

                    Item {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 240
                        height: 240
                        Rectangle {
                            visible: !link.hasCircle
                            anchors.fill: parent
                            radius: width / 2
                            color: "white"
                            border.width: 1
                            border.color: "#E9E4F5"
                            VeskText {
                                anchors.centerIn: parent
                                text: "··"
                                color: VeskTheme.ink
                                font: Qt.font({ family: VeskFonts.family, pixelSize: 40, weight: Font.ExtraBold,
                                                letterSpacing: 1.4 })
                            }
                        }
                        LinkCircleView {
                            objectName: "linkCircle"
                            visible: link.hasCircle
                            anchors.fill: parent
                            code: link.circle
                        }
                    }

                    Column {
                        visible: link.pin.length > 0
                        width: parent.width - 36
                        topPadding: 16
                        spacing: 8
                        Row {
                            objectName: "linkPinBoxes"
                            anchors.horizontalCenter: parent.horizontalCenter
                            Repeater {
                                model: link.pin.split("")
                                Item {
                                    id: digitBox
                                    required property string modelData
                                    width: 42
                                    height: 46
                                    Rectangle {
                                        x: 3
                                        width: 36
                                        height: 46
                                        radius: 12
                                        color: VeskTheme.withAlpha(VeskTheme.violet, 0.12)
                                        VeskText {
                                            anchors.centerIn: parent
                                            text: digitBox.modelData
                                            color: VeskTheme.ink
                                            font: Qt.font({ family: VeskFonts.family, pixelSize: 22,
                                                            weight: Font.ExtraBold })
                                        }
                                    }
                                }
                            }
                        }
                        VeskText {
                            objectName: "linkCountdown"
                            width: parent.width
                            text: link.secondsLeft < 1 ? "Creating a new circle…"
                                                       : "Read this PIN on the other device. New circle in "
                                                         + link.secondsLeft + " s."
                            color: VeskTheme.muted
                            font: VeskFonts.secondary
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                        }
                    }
                }
                SettingsListTile {
                    objectName: "linkShowTile"
                    enabled: !link.busy
                    title: link.hasCircle ? "New circle" : "Create link circle"
                    subtitle: "Shows a 6-digit PIN. The circle is useless without it."
                    leading: SettingsPastelIcon { icon: VeskIcons.linkedPhone; label: "show" }
                    onClicked: link.startShow()
                }
            }

            SettingsCard {
                objectName: "linkScanCard"
                visible: page.mode === "scan"
                width: parent.width
                SettingsListTile {
                    objectName: "linkCameraTile"
                    enabled: !link.busy
                    title: "Scan with camera"
                    subtitle: "Point at the circle on the other Android or Ubuntu Touch phone"
                    leading: SettingsPastelIcon { icon: VeskIcons.camera; label: "scan" }
                    onClicked: {
                        CameraHub.prewarm()
                        if (page.StackView.view)
                            page.StackView.view.push(cameraScanner)
                    }
                }
                SettingsListTile {
                    objectName: "linkImageTile"
                    enabled: !link.busy
                    title: "Import circle image"
                    subtitle: "Use a screenshot when the camera cannot lock"
                    leading: SettingsPastelIcon { icon: VeskIcons.photoLibrary; label: "import" }
                    onClicked: picturePicker.open()
                }
            }

            SettingsSurface {
                objectName: "linkMessage"
                visible: link.message.length > 0
                width: parent.width
                height: messageText.implicitHeight + 2 * padding
                padding: 16
                VeskText {
                    id: messageText
                    width: parent.width
                    text: link.message
                    color: VeskTheme.ink
                    font: VeskFonts.body
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
