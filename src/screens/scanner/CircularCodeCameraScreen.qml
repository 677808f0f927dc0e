pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtMultimedia
import Zelvio.Scanner
import Zelvio.State
import Zelvio.UiKit

// The live camera scanner: a white header band with the mode's title, the status line and the instruction, and
// the camera square with its guide ring. The opener sets the mode and connects to `accepted`; the page pops itself
// after accepting, and the back button pops it with no result.
Page {
    id: page
    objectName: "circularCodeCameraScreen"
    // A CircularCodeCameraScreenState.CircularCodeScanMode.
    required property int mode
    // Once, with the first circle of the mode's kind, just before the page pops itself.
    signal accepted(scanResult result)

    readonly property color hintColor: "#F6B964"
    readonly property color scanTeal: "#5CCBB4"
    readonly property color cameraPanel: "#111018"
    readonly property color cameraBorder: Qt.rgba(0xE9 / 255, 0xE4 / 255, 0xF5 / 255, 0.95)
    readonly property int cameraRadius: 28

    function close() {
        const view = page.StackView.view
        if (view && view.currentItem === page)
            view.pop()
    }

    background: Rectangle {
        color: "white"
        SettingsAmbientBackground {
            anchors.fill: parent
        }
    }

    CircularCodeCameraScreenState {
        id: scanState
        objectName: "scanState"
        appState: AppState
        cameraHub: CameraHub
        mode: page.mode
        videoSink: preview.videoSink
        onAccepted: result => {
            page.accepted(result)
            page.close()
        }
    }

    CodePicturePicker {
        id: picturePicker
        objectName: "scanPicturePicker"
        nameFilters: scanState.pictureNameFilters
        onAccepted: scanState.decodePicture(selectedFile)
    }

    Rectangle {
        id: band
        objectName: "scanChromeBand"
        width: parent.width
        height: instruction.y + instruction.height + 16
        color: Qt.rgba(1, 1, 1, 0.92)

        Item {
            id: titleRow
            width: parent.width
            height: VeskTheme.headerHeight

            VeskIconButton {
                id: back
                objectName: "scanBackButton"
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                symbol: VeskIcons.arrowBack
                iconSize: 20
                tooltip: "Back"
                onClicked: page.close()
            }
            VeskText {
                objectName: "scanTitle"
                anchors.centerIn: parent
                width: parent.width - 2 * (back.x + back.width + 8)
                horizontalAlignment: Text.AlignHCenter
                text: scanState.title
                color: VeskTheme.ink
                font: VeskFonts.pageTitle
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
            }
        }

        Item {
            id: status
            objectName: "scanStatus"
            anchors.top: titleRow.bottom
            x: 24
            width: parent.width - 48
            height: Math.max(36, hintText.visible ? hintText.implicitHeight + 8 : 0)

            VeskText {
                id: hintText
                objectName: "scanHint"
                visible: scanState.hint !== ""
                anchors.centerIn: parent
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: scanState.hint
                color: page.hintColor
                font: VeskFonts.strong
            }
            Row {
                objectName: "scanIndicator"
                visible: !hintText.visible
                anchors.centerIn: parent
                spacing: 8
                opacity: scanState.scanning ? 1 : 0
                Behavior on opacity {
                    NumberAnimation { duration: 200 }
                }

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: page.scanTeal
                }
                VeskText {
                    text: "Scanning…"
                    color: VeskTheme.muted
                    font: VeskFonts.subtitle
                }
            }
        }

        VeskText {
            id: instruction
            objectName: "scanInstruction"
            anchors.top: status.bottom
            x: 24
            width: parent.width - 48
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: scanState.instruction
            color: VeskTheme.muted
            font: VeskFonts.body
        }
    }

    Item {
        id: cameraArea
        anchors.top: band.bottom
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: parent.width
        readonly property real side: Math.max(0, Math.min(width - 56, height))

        Rectangle {
            id: slot
            objectName: "scanCameraSlot"
            anchors.centerIn: parent
            width: cameraArea.side
            height: cameraArea.side
            radius: page.cameraRadius
            color: page.cameraPanel
            border.color: page.cameraBorder
            border.width: 1

            // Without a camera the page still has its other way in: a picture of the circle.
            Column {
                visible: scanState.cameraError !== ""
                anchors.centerIn: parent
                width: parent.width - 48
                spacing: 16

                VeskText {
                    objectName: "scanError"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: scanState.cameraError
                    color: "white"
                    font: VeskFonts.body
                }
                VeskFilledButton {
                    objectName: "scanChoosePictureButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    enabled: !scanState.readingPicture
                    symbol: VeskIcons.image
                    text: "Choose code image"
                    onClicked: picturePicker.open()
                }
                VeskText {
                    objectName: "scanPictureProblem"
                    visible: text !== ""
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: scanState.pictureProblem
                    color: page.hintColor
                    font: VeskFonts.body
                }
            }
            BirdLoader {
                objectName: "scanLoading"
                visible: scanState.cameraError === "" && !scanState.previewReady
                anchors.centerIn: parent
                size: 36
                label: "Loading"
            }
            // Qt 6.4 has no rounded clip for video: the picture sits inside the rounded corners, so the panel's
            // dark rim shows only at the corners' curve.
            Item {
                objectName: "scanPreview"
                visible: scanState.cameraError === "" && scanState.previewReady
                anchors.fill: parent
                anchors.margins: Math.ceil(page.cameraRadius * (1 - Math.SQRT1_2))
                clip: true

                VideoOutput {
                    id: preview
                    anchors.fill: parent
                    fillMode: VideoOutput.PreserveAspectCrop
                }
            }
            Rectangle {
                objectName: "scanGuide"
                visible: scanState.cameraError === "" && scanState.previewReady
                enabled: false
                anchors.centerIn: parent
                width: 0.72 * slot.width
                height: width
                radius: width / 2
                color: "transparent"
                border.color: page.scanTeal
                border.width: 3
            }
        }
    }
}
