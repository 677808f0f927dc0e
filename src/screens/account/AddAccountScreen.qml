pragma ComponentBehavior: Bound

import QtQuick
// The attached StackView comes from here; qmllint does not count it as a use.
import QtQuick.Controls // qmllint disable unused-imports
import Zelvio.State
import Zelvio.Scanner
import Zelvio.Screens
import Zelvio.UiKit

// Adds an account from the camera, a picture or the manual form, or edits one in the form. The page closes once
// the account is stored.
SettingsPageScaffold {
    id: page
    // The account to edit; empty when adding.
    property string accountId

    title: editor.title

    AddAccountState {
        id: editor
        objectName: "addAccountState"
        appState: AppState
        accountId: page.accountId
        onMessageRequested: text => Messages.show(text)
        onFinished: page.close()
    }

    function close() {
        const view = page.StackView.view
        if (view && page.StackView.index > 0)
            view.pop(view.get(page.StackView.index - 1))
    }

    function scanCamera() {
        if (page.StackView.view)
            page.StackView.view.push(scannerPage)
    }

    Component {
        id: scannerPage
        CircularCodeCameraScreen {
            mode: CircularCodeCameraScreenState.Enrollment
            onAccepted: result => editor.enrollScanned(result)
        }
    }

    CodePicturePicker {
        id: picturePicker
        objectName: "picturePicker"
        nameFilters: editor.pictureNameFilters
        onAccepted: editor.decodePicture(selectedFile)
    }

    Flickable {
        id: scroller
        objectName: "addAccountScroller"
        anchors.fill: parent
        contentHeight: content.height + 32
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            x: 16
            y: 16
            width: scroller.width - 32

            SettingsCard {
                visible: !editor.editing
                width: parent.width

                SettingsListTile {
                    objectName: "scanCameraRow"
                    enabled: !editor.busy
                    title: "Scan circular code"
                    subtitle: "Auto-captures when a circular code is in view"
                    leading: SettingsPastelIcon { icon: VeskIcons.camera; label: "camera" }
                    trailing: VeskSymbol { text: VeskIcons.chevronRight; size: 22; color: VeskTheme.muted }
                    onClicked: page.scanCamera()
                }
                SettingsListTile {
                    objectName: "chooseImageRow"
                    enabled: !editor.busy
                    title: "Choose code image"
                    subtitle: "Postrix / Chirpel MFA circular enrollment code"
                    leading: SettingsPastelIcon { icon: VeskIcons.image; label: "image" }
                    // The chevron turns into the loader while the picture is read.
                    trailing: Item {
                        width: 26
                        height: 26
                        VeskSymbol {
                            anchors.centerIn: parent
                            visible: !editor.busy
                            text: VeskIcons.chevronRight
                            size: 22
                            color: VeskTheme.muted
                        }
                        BirdLoader {
                            objectName: "pictureBusy"
                            anchors.centerIn: parent
                            visible: editor.busy
                            size: 26
                            label: "Reading the picture"
                        }
                    }
                    onClicked: picturePicker.open()
                }
            }
            Item {
                visible: !editor.editing
                width: 1
                height: 20
            }

            VeskText {
                text: "Manual recovery entry"
                color: VeskTheme.ink
                font: VeskFonts.sectionHeading
                Accessible.role: Accessible.Heading
            }
            Item {
                width: 1
                height: 10
            }

            SettingsSurface {
                width: parent.width
                height: form.implicitHeight + 36
                radius: 24
                padding: 18

                Column {
                    id: form
                    width: parent.width
                    // Enter in a field presses the save button.
                    Keys.onReturnPressed: saveButton.pressFromKeyboard()
                    Keys.onEnterPressed: saveButton.pressFromKeyboard()

                    VeskTextField {
                        id: issuerField
                        objectName: "issuerField"
                        width: parent.width
                        label: "Issuer"
                        wraps: true
                        text: editor.initialIssuer
                        problem: editor.issuerProblem
                        onEdited: editor.fieldEdited(AddAccountState.Issuer)
                    }
                    Item { width: 1; height: 12 }
                    VeskTextField {
                        id: labelField
                        objectName: "labelField"
                        width: parent.width
                        label: "Account label"
                        wraps: true
                        text: editor.initialLabel
                        problem: editor.labelProblem
                        onEdited: editor.fieldEdited(AddAccountState.Label)
                    }
                    Item { width: 1; height: 12 }
                    Item {
                        width: parent.width
                        height: secretField.height
                        VeskTextField {
                            id: secretField
                            objectName: "secretField"
                            width: parent.width - (secretEye.visible ? secretEye.width + 4 : 0)
                            label: "Base32 recovery secret"
                            text: editor.initialSecret
                            problem: editor.secretProblem
                            onEdited: editor.fieldEdited(AddAccountState.Secret)
                            input.echoMode: editor.secretMasked ? TextInput.Password : TextInput.Normal
                            input.passwordCharacter: "•"
                            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhUppercaseOnly | Qt.ImhSensitiveData
                                              | (editor.secretMasked ? Qt.ImhHiddenText : Qt.ImhNone)
                        }
                        // Beside the entry itself, not the problem under it.
                        VeskIconButton {
                            id: secretEye
                            objectName: "secretEyeButton"
                            visible: editor.secretHidden
                            anchors.right: parent.right
                            y: secretField.input.parent.y + (secretField.input.parent.height - height) / 2
                            symbol: editor.secretRevealed ? VeskIcons.visibilityOff : VeskIcons.visibility
                            iconColor: VeskTheme.muted
                            tooltip: editor.secretRevealed ? "Hide code" : "Reveal code"
                            onClicked: editor.toggleSecretReveal()
                        }
                    }
                    Item { width: 1; height: 20 }
                    SettingsChoicePicker {
                        objectName: "algorithmPicker"
                        width: parent.width
                        selectedValue: editor.algorithm
                        choices: [
                            SettingsChoice { value: "SHA1"; label: "SHA1"; icon: VeskIcons.key },
                            SettingsChoice { value: "SHA256"; label: "SHA256"; icon: VeskIcons.security },
                            SettingsChoice { value: "SHA512"; label: "SHA512"; icon: VeskIcons.shield }
                        ]
                        onChoiceSelected: value => editor.algorithm = value
                    }
                    Item { width: 1; height: 10 }
                    SettingsChoicePicker {
                        objectName: "digitsPicker"
                        width: parent.width
                        selectedValue: editor.digits
                        choices: [
                            SettingsChoice { value: 6; label: "6 digits"; icon: VeskIcons.pin },
                            SettingsChoice { value: 8; label: "8 digits"; icon: VeskIcons.password }
                        ]
                        onChoiceSelected: value => editor.digits = value
                    }
                    Item { width: 1; height: 20 }
                    VeskFilledButton {
                        id: saveButton
                        objectName: "saveButton"
                        width: parent.width
                        enabled: !editor.busy
                        symbol: VeskIcons.lock
                        text: "Save to encrypted vault"
                        onClicked: editor.saveManual(issuerField.text, labelField.text, secretField.text)
                    }
                }
            }
        }
    }
}
