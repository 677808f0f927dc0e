import QtQuick
import Zelvio.UiKit

// The home screen's bar: brand mark, title, and the add, passwords and settings buttons.
Item {
    id: header
    signal addAccount()
    signal openPasswords()
    signal openSettings()

    height: VeskTheme.headerHeight

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        BrandMark {
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            VeskText {
                text: "Zelvio"
                color: VeskTheme.ink
                font: VeskFonts.headline
                Accessible.role: Accessible.Heading
            }
            VeskText {
                text: "Your private vault"
                color: VeskTheme.muted
                font: VeskFonts.subtitle
            }
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        VeskHeaderButton {
            objectName: "addAccountButton"
            symbol: VeskIcons.add
            tooltip: "Add account"
            onClicked: header.addAccount()
        }
        VeskHeaderButton {
            objectName: "passwordsButton"
            symbol: VeskIcons.key
            tooltip: "Passwords"
            onClicked: header.openPasswords()
        }
        VeskHeaderButton {
            objectName: "settingsButton"
            symbol: VeskIcons.settings
            tooltip: "Settings"
            onClicked: header.openSettings()
        }
    }
}
