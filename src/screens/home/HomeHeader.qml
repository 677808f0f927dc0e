import QtQuick
import Zelvio.UiKit

// The home screen's bar: brand mark, title, and the add, passwords and settings buttons.
Item {
    id: header
    signal addAccount()
    signal openPasswords()
    signal openSettings()

    height: VeskTheme.headerHeight

    BrandMark {
        id: brand
        x: 14
        anchors.verticalCenter: parent.verticalCenter
    }
    // Between the mark and the buttons: on a narrow phone the line under the title takes two lines.
    Column {
        anchors.left: brand.right
        anchors.leftMargin: 10
        anchors.right: buttons.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        VeskText {
            width: parent.width
            text: "Zelvio"
            color: VeskTheme.ink
            font: VeskFonts.headline
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
        }
        VeskText {
            width: parent.width
            text: "Your private vault"
            color: VeskTheme.muted
            font: VeskFonts.subtitle
            wrapMode: Text.Wrap
            maximumLineCount: 2
        }
    }
    Row {
        id: buttons
        anchors.right: parent.right
        // Closer together on the narrowest phones, leaving the title's line room for two words.
        anchors.rightMargin: header.width < 360 ? 12 : 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: header.width < 360 ? 4 : 8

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
