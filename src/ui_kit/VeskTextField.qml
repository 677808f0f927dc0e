import QtQuick
import QtQuick.Controls

// A labelled single-line entry on a rounded panel, with the field's problem, when it has one, in red below it. A
// field that wraps grows to show a long text whole.
Column {
    id: field
    property string label
    property string problem
    property alias text: input.text
    property alias inputMethodHints: input.inputMethodHints
    property bool wraps: false
    readonly property alias input: input
    // The user changed the text (typing, pasting, undoing); setting `text` does not count.
    signal edited()

    spacing: 6

    VeskText {
        text: field.label
        color: VeskTheme.muted
        font: VeskFonts.subtitle
    }
    Rectangle {
        width: parent.width
        height: field.wraps ? Math.max(52, input.implicitHeight) : 52
        radius: VeskTheme.tileRadius
        color: VeskTheme.panel
        border.width: input.activeFocus ? 2 : 1
        border.color: field.problem.length > 0 ? VeskTheme.fieldProblem
                    : input.activeFocus ? VeskTheme.violet : VeskTheme.stroke

        TextField {
            id: input
            anchors.fill: parent
            leftPadding: 14
            rightPadding: 14
            color: VeskTheme.ink
            font: VeskFonts.input
            wrapMode: field.wraps ? TextInput.Wrap : TextInput.NoWrap
            background: null
            selectByMouse: true
            Accessible.name: field.label
            onTextEdited: field.edited()
        }
    }
    VeskText {
        visible: field.problem.length > 0
        width: parent.width
        text: field.problem
        color: VeskTheme.fieldProblem
        font: VeskFonts.caption
        wrapMode: Text.Wrap
    }
}
