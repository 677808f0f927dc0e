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
            Text {
                text: "Zelvio"
                color: VeskTheme.ink
                font.family: VeskTheme.fontFamily
                font.pixelSize: 22
                font.weight: Font.ExtraBold
                Accessible.role: Accessible.Heading
            }
            Text {
                text: "Your private vault"
                color: VeskTheme.muted
                font.family: VeskTheme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Medium
            }
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        HeaderButton {
            objectName: "addAccountButton"
            symbol: Icons.add
            tooltip: "Add account"
            onClicked: header.addAccount()
        }
        HeaderButton {
            objectName: "passwordsButton"
            symbol: Icons.key
            tooltip: "Passwords"
            onClicked: header.openPasswords()
        }
        HeaderButton {
            objectName: "settingsButton"
            symbol: Icons.settings
            tooltip: "Settings"
            onClicked: header.openSettings()
        }
    }
}
