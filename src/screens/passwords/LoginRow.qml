pragma ComponentBehavior: Bound

import QtQuick
import Zelvio.UiKit

// One saved login of the passwords list: its card with the row and the row's menu. The page does what is asked.
Item {
    id: row
    required property string loginId
    required property string title
    required property string subtitle
    required property string badgeLabel

    signal opened(string loginId)
    // value: "copy_user", "copy_pass", "edit" or "delete".
    signal actionRequested(string value, string loginId, string title)

    height: card.height

    SettingsCard {
        id: card
        objectName: "loginCard"
        x: 16
        width: parent.width - 32

        SettingsListTile {
            objectName: "loginRow"
            title: row.title
            subtitle: row.subtitle
            leading: SettingsPastelIcon { icon: VeskIcons.lock; label: row.badgeLabel }
            trailing: VeskIconButton {
                id: menuButton
                objectName: "loginActionsButton"
                symbol: VeskIcons.moreVert
                iconColor: VeskTheme.muted
                tooltip: "Login actions"
                onClicked: (actionsMenu.createObject(row) as VeskMenu).popup(menuButton, 0, menuButton.height)
            }
            onClicked: row.opened(row.loginId)
        }
    }

    // Made when asked for, as most rows never show their menu.
    Component {
        id: actionsMenu
        VeskMenu {
            objectName: "loginActionsMenu"
            onClosed: destroy()
            VeskMenuItem {
                objectName: "copyUsernameAction"
                text: "Copy username"
                symbol: VeskIcons.accountCircle
                onTriggered: row.actionRequested("copy_user", row.loginId, row.title)
            }
            VeskMenuItem {
                objectName: "copyPasswordAction"
                text: "Copy password"
                symbol: VeskIcons.copy
                onTriggered: row.actionRequested("copy_pass", row.loginId, row.title)
            }
            VeskMenuItem {
                objectName: "editLoginAction"
                text: "Edit"
                symbol: VeskIcons.edit
                onTriggered: row.actionRequested("edit", row.loginId, row.title)
            }
            VeskMenuItem {
                objectName: "deleteLoginAction"
                text: "Delete"
                symbol: VeskIcons.deleteForever
                onTriggered: row.actionRequested("delete", row.loginId, row.title)
            }
        }
    }
}
