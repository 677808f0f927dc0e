import QtQuick
import QtQuick.Controls
import Zelvio.App
import Zelvio.UiKit

// While the app is locked: an opaque page above every page and every popup opened before, taking every click,
// touch and key, with the one way out, Unlock.
Popup {
    id: overlay
    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    // Above the menus and dialogs, whose own z is 0; being modal it also blocks their shortcuts.
    z: 1000
    modal: true
    dim: false
    focus: true
    closePolicy: Popup.NoAutoClose
    visible: AppLockController.locked
    enter: null
    exit: null

    background: Rectangle {
        color: VeskTheme.page
    }
    FocusScope {
        objectName: "lockOverlay"
        anchors.fill: parent
        focus: true
        // A popup opened while locked takes the focus as it opens; it comes back at once.
        onActiveFocusChanged: {
            if (!activeFocus && overlay.opened)
                unlockButton.forceActiveFocus()
        }
        // Every key stays here, Tab included, so nothing under the overlay can take the focus; being modal, the
        // overlay also holds back the shortcuts of the pages and popups under it.
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab)
                unlockButton.forceActiveFocus(Qt.TabFocusReason)
            event.accepted = true
        }

        SettingsSurface {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 360)
            padding: 24

            Column {
                width: parent.width
                spacing: 12

                SettingsPastelIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    icon: VeskIcons.lock
                    label: "Zelvio is locked"
                }
                VeskText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Zelvio is locked"
                    font: VeskFonts.headline
                    color: VeskTheme.ink
                }
                VeskText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Authenticate with your device to view codes."
                    font: VeskFonts.body
                    color: VeskTheme.muted
                }
                Item {
                    width: 1
                    height: 4
                }
                VeskFilledButton {
                    id: unlockButton
                    objectName: "unlockButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    focus: true
                    text: "Unlock"
                    symbol: VeskIcons.fingerprint
                    enabled: !AppLockController.unlocking
                    onClicked: AppLockController.unlock()
                }
            }
        }
    }
}
