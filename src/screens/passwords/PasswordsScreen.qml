import QtQuick
// The attached StackView comes from here; qmllint does not count it as a use.
import QtQuick.Controls // qmllint disable unused-imports
import Zelvio.State
import Zelvio.Screens
import Zelvio.UiKit

// The saved logins: copy, edit and delete from each row's menu, and the add button in the bar. The page keeps no
// state of its own; it follows the shared logins list.
SettingsPageScaffold {
    id: page
    readonly property int loginsStatus: AppState.logins.status
    readonly property bool shown: page.StackView.view !== null && page.StackView.view.currentItem === page

    title: "Passwords"
    actions: VeskIconButton {
        objectName: "addLoginButton"
        symbol: VeskIcons.add
        tooltip: "Add password"
        onClicked: page.openEditor("")
    }

    PasswordListModel {
        id: logins
        objectName: "passwordListModel"
        appState: AppState
    }

    // Without an id the editor adds a login.
    function openEditor(loginId) {
        if (page.shown)
            page.StackView.view.push(editor, { loginId: loginId })
    }

    function copy(copied, confirmation) {
        if (copied && page.shown)
            Messages.show(confirmation)
    }

    // Only the dialog's "Delete" deletes; Cancel, a tap outside and Escape leave the login.
    function askToDelete(loginId, title) {
        const dialog = deleteDialog.createObject(page, { loginTitle: title }) as VeskConfirmDialog
        dialog.accepted.connect(() => logins.deleteLogin(loginId))
        dialog.open()
    }

    function act(value, loginId, title) {
        if (value === "copy_user")
            copy(logins.copyUsername(loginId), "Username copied")
        else if (value === "copy_pass")
            copy(logins.copyPassword(loginId), "Password copied")
        else if (value === "edit")
            openEditor(loginId)
        else if (value === "delete")
            askToDelete(loginId, title)
    }

    Item {
        objectName: "loginsLoading"
        anchors.fill: parent
        visible: page.loginsStatus === ListNotifier.Loading
        BirdLoader {
            anchors.centerIn: parent
            size: 40
            label: "Loading"
        }
    }

    VeskText {
        objectName: "loginsFailure"
        anchors.fill: parent
        anchors.margins: 24
        visible: page.loginsStatus === ListNotifier.Failed
        text: AppState.logins.errorDescription
        color: VeskTheme.muted
        font: VeskFonts.body
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }

    Flickable {
        id: emptyView
        objectName: "loginsEmpty"
        anchors.fill: parent
        visible: page.loginsStatus === ListNotifier.Loaded && AppState.logins.count === 0
        contentHeight: emptyColumn.height + 32
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: emptyColumn
            x: 16
            y: 16
            width: emptyView.width - 32

            AndroidAutofillSetupCard {
                width: parent.width
            }
            SettingsSurface {
                width: parent.width
                height: emptyContent.height + 2 * padding
                padding: 24

                Column {
                    id: emptyContent
                    width: parent.width
                    spacing: 14

                    SettingsPastelIcon {
                        icon: VeskIcons.key
                        label: "passwords"
                    }
                    VeskText {
                        width: parent.width
                        text: "No saved passwords yet"
                        color: VeskTheme.ink
                        font: VeskFonts.heading
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.Heading
                    }
                    VeskText {
                        width: parent.width
                        text: "Store website and app logins in the same encrypted vault as your authenticator codes."
                        color: VeskTheme.muted
                        font: VeskFonts.body
                        lineHeight: 1.35
                        wrapMode: Text.Wrap
                    }
                    VeskFilledButton {
                        objectName: "addFirstLoginButton"
                        symbol: VeskIcons.add
                        text: "Add password"
                        onClicked: page.openEditor("")
                    }
                }
            }
        }
    }

    ListView {
        id: list
        objectName: "loginsList"
        anchors.fill: parent
        visible: page.loginsStatus === ListNotifier.Loaded && AppState.logins.count > 0
        model: logins
        spacing: 12
        topMargin: 16
        bottomMargin: 24
        boundsBehavior: Flickable.StopAtBounds

        // The view makes its header in a context of its own: it reaches the model through the view.
        header: Column {
            id: header
            readonly property ListView listView: ListView.view as ListView
            width: header.listView.width
            bottomPadding: 12
            AndroidAutofillSetupCard {
                width: parent.width
            }
            VeskText {
                objectName: "loginCount"
                // In line with the cards' left edge.
                x: 16
                text: (header.listView.model as PasswordListModel).countLine
                color: VeskTheme.muted
                font: VeskFonts.strong
            }
        }

        delegate: LoginRow {
            width: ListView.view.width
            onOpened: loginId => page.openEditor(loginId)
            onActionRequested: (value, loginId, title) => page.act(value, loginId, title)
        }
    }

    Component {
        id: deleteDialog
        VeskConfirmDialog {
            // The title the row shows: "Untitled login" for an empty one.
            property string loginTitle
            objectName: "deleteLoginDialog"
            parent: Overlay.overlay
            title: "Delete password?"
            text: "Remove \u201C" + loginTitle + "\u201D from the vault? This cannot be undone."
            confirmText: "Delete"
            onClosed: destroy()
        }
    }

    Component {
        id: editor
        LoginEditorScreen {}
    }
}
