pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Zelvio.State
import Zelvio.Screens
import Zelvio.UiKit

// Adds a login or edits one: five fields, the password's show/hide and generator, and the save. The page closes
// once the login is stored.
SettingsPageScaffold {
    id: page
    // The login to edit; empty when adding.
    property string loginId

    title: editor.title

    LoginEditorState {
        id: editor
        objectName: "loginEditorState"
        appState: AppState
        loginId: page.loginId
        onMessageRequested: text => Messages.show(text)
        onFinished: page.close()
    }

    // A new login starts in its first field, so typing goes somewhere at once.
    Component.onCompleted: if (page.loginId.length === 0) titleField.input.forceActiveFocus()

    function close() {
        const view = page.StackView.view
        if (view && page.StackView.index > 0)
            view.pop(view.get(page.StackView.index - 1))
    }

    // One field of the card, with room around it; the card draws the dividers between them.
    component FieldSlot: Item {
        default property alias content: holder.data
        width: parent ? parent.width : 0
        implicitHeight: holder.childrenRect.height + 28
        Item {
            id: holder
            x: 16
            y: 14
            width: parent.width - 32
        }
    }

    Flickable {
        id: scroller
        objectName: "loginEditorScroller"
        anchors.fill: parent
        contentHeight: content.height + 32
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            x: 16
            y: 16
            width: scroller.width - 32
            spacing: 20

            SettingsCard {
                width: parent.width
                // Enter in a one-line field presses the save button; the note takes it as a new line.
                Keys.onReturnPressed: saveButton.pressFromKeyboard()
                Keys.onEnterPressed: saveButton.pressFromKeyboard()

                FieldSlot {
                    VeskTextField {
                        id: titleField
                        objectName: "loginTitleField"
                        width: parent.width
                        label: "Title"
                        wraps: true
                        text: editor.initialTitle
                        input.placeholderText: "e.g. GitHub"
                    }
                }
                FieldSlot {
                    VeskTextField {
                        id: usernameField
                        objectName: "loginUsernameField"
                        width: parent.width
                        label: "Username"
                        wraps: true
                        text: editor.initialUsername
                        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    }
                }
                FieldSlot {
                    Item {
                        width: parent.width
                        height: passwordField.height
                        VeskTextField {
                            id: passwordField
                            objectName: "loginPasswordField"
                            width: parent.width - passwordButtons.width - 4
                            label: "Password"
                            text: editor.initialPassword
                            input.echoMode: editor.obscured ? TextInput.Password : TextInput.Normal
                            input.passwordCharacter: "•"
                            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
                                              | (editor.obscured ? Qt.ImhHiddenText : Qt.ImhNone)
                        }
                        Row {
                            id: passwordButtons
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            anchors.bottomMargin: 6
                            // Tab walks the fields first: the note leads here, then on to the save button.
                            VeskIconButton {
                                id: showButton
                                objectName: "showPasswordButton"
                                focusPolicy: Qt.NoFocus
                                KeyNavigation.tab: generateButton
                                KeyNavigation.backtab: noteInput
                                symbol: editor.obscured ? VeskIcons.visibility : VeskIcons.visibilityOff
                                iconColor: VeskTheme.muted
                                tooltip: editor.obscured ? "Show" : "Hide"
                                onClicked: editor.obscured = !editor.obscured
                            }
                            VeskIconButton {
                                id: generateButton
                                objectName: "generatePasswordButton"
                                focusPolicy: Qt.NoFocus
                                KeyNavigation.tab: saveButton
                                KeyNavigation.backtab: showButton
                                symbol: VeskIcons.dice
                                iconColor: VeskTheme.muted
                                tooltip: "Generate"
                                onClicked: passwordField.text = editor.generate()
                            }
                        }
                    }
                }
                FieldSlot {
                    VeskTextField {
                        id: urlField
                        objectName: "loginUrlField"
                        width: parent.width
                        label: "Website (optional)"
                        wraps: true
                        text: editor.initialUrl
                        input.placeholderText: "https://example.com"
                        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    }
                }
                FieldSlot {
                    Column {
                        id: noteField
                        objectName: "loginNoteField"
                        readonly property alias input: noteInput
                        width: parent.width
                        spacing: 6

                        VeskText {
                            text: "Note (optional)"
                            color: VeskTheme.muted
                            font: VeskFonts.subtitle
                        }
                        Rectangle {
                            width: parent.width
                            // Two lines at least and four at most; longer notes scroll.
                            height: Math.min(Math.max(noteInput.contentHeight, 2 * noteMetrics.lineSpacing),
                                             4 * noteMetrics.lineSpacing) + noteInput.topPadding
                                    + noteInput.bottomPadding
                            radius: VeskTheme.tileRadius
                            color: VeskTheme.panel
                            border.width: noteInput.activeFocus ? 2 : 1
                            border.color: noteInput.activeFocus ? VeskTheme.violet : VeskTheme.stroke

                            Flickable {
                                id: noteScroller
                                anchors.fill: parent
                                clip: true
                                contentHeight: noteInput.implicitHeight
                                boundsBehavior: Flickable.StopAtBounds

                                TextArea.flickable: TextArea {
                                    id: noteInput
                                    leftPadding: 14
                                    rightPadding: 14
                                    topPadding: 14
                                    bottomPadding: 14
                                    color: VeskTheme.ink
                                    font: VeskFonts.input
                                    background: null
                                    wrapMode: TextEdit.Wrap
                                    selectByMouse: true
                                    text: editor.initialNote
                                    Accessible.name: "Note (optional)"
                                    // Tab leaves the note rather than typing a tab.
                                    Keys.onTabPressed: showButton.forceActiveFocus(Qt.TabFocusReason)
                                }
                            }
                            FontMetrics {
                                id: noteMetrics
                                font: noteInput.font
                            }
                        }
                    }
                }
            }

            VeskFilledButton {
                id: saveButton
                objectName: "saveLoginButton"
                width: parent.width
                enabled: !editor.saving
                text: editor.saveText
                KeyNavigation.backtab: generateButton
                onClicked: editor.save(titleField.text, usernameField.text, passwordField.text, urlField.text,
                                       noteInput.text)
            }
        }
    }
}
