pragma ComponentBehavior: Bound

import QtQuick
// The attached StackView comes from here; qmllint does not count it as a use.
import QtQuick.Controls // qmllint disable unused-imports
import Zelvio.State
import Zelvio.Scanner
import Zelvio.Screens
import Zelvio.UiKit

// Confirms one browser sign-in: which website asks, which account answers, which browser is asking, and the
// match code the website shows. Emits finished(true) once approved, finished(false) once rejected, nothing when
// the user just leaves.
SettingsPageScaffold {
    id: page
    required property scanResult request
    signal finished(bool approved)

    title: "Approve sign-in"
    bottomActionsHeight: body.visible ? footer.height + VeskTheme.safeBottomInset : 0

    ScanLoginApprovalState {
        id: approval
        objectName: "approvalState"
        appState: AppState
        request: page.request
        onMessageRequested: text => Messages.show(text)
        onFinished: approved => {
            page.finished(approved)
            page.close()
        }
        onAccountsChanged: page.rebuildAccountChoices()
    }

    function close() {
        const view = page.StackView.view
        if (view && page.StackView.index > 0)
            view.pop(view.get(page.StackView.index - 1))
    }

    // The account picker takes choice objects; they are made again whenever the eligible accounts change.
    function rebuildAccountChoices() {
        const old = []
        for (let i = 0; i < accountPicker.choices.length; ++i)
            old.push(accountPicker.choices[i])
        const made = []
        for (const account of approval.eligibleAccounts)
            made.push(accountChoice.createObject(page, { value: account.id, label: account.label }))
        accountPicker.choices = made
        for (const choice of old)
            choice.destroy()
    }
    Component {
        id: accountChoice
        SettingsChoice { icon: VeskIcons.accountCircle }
    }

    BirdLoader {
        objectName: "approvalLoading"
        anchors.centerIn: parent
        visible: approval.status === ScanLoginApprovalState.Loading
        size: 40
        label: "Loading"
    }

    SignInLoadFailure {
        objectName: "approvalFailure"
        anchors.fill: parent
        visible: approval.status === ScanLoginApprovalState.ContextFailed
                 || approval.status === ScanLoginApprovalState.VaultFailed
        message: approval.status === ScanLoginApprovalState.VaultFailed
                 ? "Zelvio could not open the encrypted account vault. This sign-in cannot be approved."
                 : "This sign-in request could not be verified. It may have expired or come from an untrusted service."
        onClose: page.close()
    }

    Item {
        id: body
        objectName: "approvalBody"
        anchors.fill: parent
        visible: approval.status === ScanLoginApprovalState.Ready

        Flickable {
            id: scroller
            anchors.top: parent.top
            anchors.bottom: footer.top
            width: parent.width
            clip: true
            contentHeight: facts.height + 16
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: facts
                x: 16
                y: 8
                width: scroller.width - 32

                ApprovalFactSurface {
                    objectName: "relyingPartySurface"
                    width: parent.width
                    icon: VeskIcons.phoneLocked
                    badgeLabel: "scan login"
                    iconColor: VeskTheme.violet
                    title: approval.relyingPartyName
                    titleFont: Qt.font({ family: VeskFonts.family, pixelSize: 18, weight: Font.ExtraBold, letterSpacing: -0.3 })
                    subtitle: approval.originHost
                    subtitleFont: Qt.font({ family: VeskFonts.family, pixelSize: 13, weight: Font.Bold })
                    subtitleSize: 13
                }
                Item { width: 1; height: 10 }

                SettingsSurface {
                    objectName: "noAccountSurface"
                    visible: approval.eligibleAccounts.length === 0
                    width: parent.width
                    height: noAccountRow.implicitHeight + 2 * padding
                    Row {
                        id: noAccountRow
                        width: parent.width
                        spacing: 12
                        VeskSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            text: VeskIcons.personOff
                            size: 28
                            color: VeskTheme.pink
                        }
                        VeskText {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 40
                            text: "No enrolled account for this service yet."
                            color: VeskTheme.ink
                            font: Qt.font({ family: VeskFonts.family, pixelSize: 14, weight: Font.Bold })
                            lineHeight: 1.3
                            wrapMode: Text.Wrap
                        }
                    }
                }
                ApprovalFactSurface {
                    objectName: "accountSurface"
                    visible: approval.eligibleAccounts.length === 1
                    width: parent.width
                    icon: VeskIcons.accountCircle
                    badgeLabel: "account"
                    title: visible ? approval.eligibleAccounts[0].label : ""
                    subtitle: visible ? approval.eligibleAccounts[0].issuer + " · enrolled" : ""
                }
                Column {
                    visible: approval.eligibleAccounts.length > 1
                    width: parent.width
                    VeskText {
                        text: "Choose account"
                        color: VeskTheme.ink
                        font: VeskFonts.groupTitle
                        Accessible.role: Accessible.Heading
                    }
                    Item { width: 1; height: 8 }
                    SettingsChoicePicker {
                        id: accountPicker
                        objectName: "accountPicker"
                        width: parent.width
                        selectedValue: approval.selectedAccountId
                        onChoiceSelected: value => approval.selectedAccountId = value
                    }
                }

                Item { width: 1; height: 14 }
                VeskText {
                    width: parent.width
                    text: "Which match code is on the website?"
                    color: VeskTheme.ink
                    font: VeskFonts.groupTitle
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                }
                Item { width: 1; height: 2 }
                VeskText {
                    width: parent.width
                    text: "A wrong choice rejects this sign-in."
                    color: VeskTheme.muted
                    font: Qt.font({ family: VeskFonts.family, pixelSize: 13, weight: Font.DemiBold })
                    lineHeight: 1.3
                    wrapMode: Text.Wrap
                }
                Item { width: 1; height: 8 }
                MatchCodePicker {
                    objectName: "matchCodePicker"
                    width: parent.width
                    choices: approval.matchChoices
                    selectedCode: approval.chosenMatchCode
                    onCodeSelected: code => approval.chosenMatchCode = code
                }

                Item { visible: device.visible; width: 1; height: 10 }
                ApprovalFactSurface {
                    id: device
                    objectName: "requestingDeviceSurface"
                    visible: approval.requestingDevice.length > 0
                    width: parent.width
                    icon: VeskIcons.devices
                    badgeLabel: "browser"
                    title: "Requesting device"
                    titleFont: Qt.font({ family: VeskFonts.family, pixelSize: 14, weight: Font.ExtraBold })
                    subtitle: approval.requestingDevice
                }
            }
        }

        Column {
            id: footer
            x: 16
            width: parent.width - 32
            anchors.bottom: parent.bottom
            anchors.bottomMargin: VeskTheme.safeBottomInset
            topPadding: 4

            VeskFractionalText {
                width: parent.width
                text: "Approve only if you started this at " + approval.originHost + "."
                color: VeskTheme.muted
                font: VeskFonts.note
                pixelSize: VeskFonts.noteSize
                lineHeight: 1.3
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 8 }
            VeskFilledButton {
                objectName: "approveButton"
                width: parent.width
                symbol: VeskIcons.fingerprint
                text: "Approve sign-in"
                enabled: approval.canApprove
                onClicked: approval.approve()
            }
            VeskTextButton {
                objectName: "rejectButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Reject"
                enabled: !approval.busy
                onClicked: approval.reject()
            }
        }
    }
}
