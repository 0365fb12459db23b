import QtQuick
import QtQuick.Controls.Basic
import Corvane 1.0
import Corvane.Controls

// The fields and the submit button that the bug report and the customer-support form share: the
// e-mail with its hint, the description with its placeholder, the button with its three states,
// and the error line. `compact` is the bug report's smaller look.
Column {
    id: form
    required property var model
    property bool compact: true
    property string placeholder
    // The issue editor's height; a sheet that must keep the submit button in view passes less.
    property real editorHeight: compact ? 112 : 210
    // The form's height without the editor and the lines shown after a submission.
    readonly property real heightWithoutEditor: emailGroup.implicitHeight + issueLabel.implicitHeight
                                                + issueGroup.spacing + submitButton.height
                                                + 2 * spacing
    // The Flickable the form scrolls in. The line answering a submit lies under the submit
    // button, where a sheet that sizes the editor to keep the button in view leaves no room: the
    // Flickable is scrolled down until that line is in view each time it shows, changes or moves.
    property Flickable scroller: null
    // The bottom edge of the line answering the last submit (the error when there is one); 0
    // while none shows.
    readonly property real answerBottom: errorLine.visible ? errorLine.y + errorLine.height
                                         : acceptedLine.visible
                                           ? acceptedLine.y + acceptedLine.height : 0

    function revealAnswer() {
        const view = form.scroller
        if (!view || form.answerBottom <= 0) return
        const bottom = form.mapToItem(view.contentItem, 0, form.answerBottom).y
        const end = Math.max(0, view.contentHeight - view.height)
        view.contentY = Math.min(end, Math.max(view.contentY, bottom + form.spacing - view.height))
    }
    onAnswerBottomChanged: form.revealAnswer()
    // The Flickable's content may grow to hold the line after the line has moved.
    Connections {
        target: form.scroller
        function onContentHeightChanged() { form.revealAnswer() }
        function onHeightChanged() { form.revealAnswer() }
    }

    spacing: compact ? 10 : 18

    Column {
        id: emailGroup
        width: parent.width
        spacing: form.compact ? 4 : 7
        UiText {
            text: qsTr("Email")
            font.pixelSize: form.compact ? 11 : Theme.headline
            font.weight: Font.DemiBold
        }
        TextField {
            id: emailField
            objectName: "ticketEmailField"
            width: parent.width
            height: form.compact ? 24 : 30
            // An example address; shown as written in every language.
            placeholderText: "jamie.rivera@gmail.com"
            placeholderTextColor: Theme.tertiaryText
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText
            font.family: Theme.fontFamily
            font.pixelSize: form.compact ? 11 : Theme.body
            color: Theme.primaryText
            selectByMouse: true
            text: form.model.email
            onTextEdited: form.model.email = text
            // The name a screen reader announces (see ControlAccessible).
            property string accessibleName: qsTr("Email")
            Accessible.name: accessibleName
            background: Rectangle {
                radius: 5
                color: "white"
                border.width: 1
                border.color: emailField.activeFocus ? Theme.green : Qt.rgba(0, 0, 0, 0.18)
            }
        }
        UiText {
            objectName: "ticketEmailHint"
            width: parent.width
            visible: form.model.showsEmailHint
            text: qsTr("Use a mainstream email, such as Gmail, Outlook, Hotmail, iCloud, Yahoo, or Proton.")
            font.pixelSize: form.compact ? 8 : Theme.caption
            color: Theme.red
            wrapMode: Text.Wrap
        }
    }

    Column {
        id: issueGroup
        width: parent.width
        spacing: form.compact ? 4 : 7
        UiText {
            id: issueLabel
            text: qsTr("Issue")
            font.pixelSize: form.compact ? 11 : Theme.headline
            font.weight: Font.DemiBold
        }
        Rectangle {
            width: parent.width
            height: form.editorHeight
            radius: 8
            color: form.compact ? Qt.rgba(1, 1, 1, 0.34) : "white"
            border.width: issueEditor.activeFocus ? 2 : 1
            border.color: issueEditor.activeFocus
                          ? Theme.green
                          : Qt.rgba(Theme.divider.r, Theme.divider.g, Theme.divider.b,
                                    Theme.divider.a * 0.7)
            clip: true
            ScrollView {
                anchors.fill: parent
                TextArea {
                    id: issueEditor
                    objectName: "ticketIssueEditor"
                    padding: form.compact ? 6 : 8
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    font.family: Theme.fontFamily
                    font.pixelSize: form.compact ? 11 : Theme.body
                    color: Theme.primaryText
                    background: null
                    text: form.model.issueText
                    onTextChanged: if (text !== form.model.issueText) form.model.issueText = text
                    Accessible.name: qsTr("Issue")
                    // Tab leaves the editor as it leaves every other control.
                    Keys.onTabPressed: event => {
                        event.accepted = true
                        issueEditor.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    }
                    Keys.onBacktabPressed: event => {
                        event.accepted = true
                        issueEditor.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                    }
                }
            }
            UiText {
                objectName: "ticketIssuePlaceholder"
                x: form.compact ? 10 : 14
                y: form.compact ? 12 : 16
                width: parent.width - 2 * x
                visible: form.model.showsIssuePlaceholder
                text: form.placeholder
                font.pixelSize: form.compact ? 11 : Theme.body
                color: Theme.secondaryText
                wrapMode: Text.Wrap
                Accessible.ignored: true
            }
        }
    }

    PlainButton {
        id: submitButton
        objectName: "ticketSubmitButton"
        width: parent.width
        height: form.compact ? 36 : 44
        enabled: form.model.canSubmit && !form.model.isSubmitting
        text: form.model.submitButtonTitle
        focusRadius: 10
        onClicked: form.model.submitIssue()
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: Theme.green
        }
        Row {
            anchors.centerIn: parent
            spacing: 10
            BusyDots {
                anchors.verticalCenter: parent.verticalCenter
                visible: form.model.isSubmitting
                color: "white"
            }
            Icon {
                objectName: "ticketSubmitIcon"
                anchors.verticalCenter: parent.verticalCenter
                visible: !form.model.isSubmitting
                symbol: form.model.submitButtonIcon
                size: form.compact ? 12 : 15
                color: "white"
            }
            UiText {
                id: submitTitle
                objectName: "ticketSubmitTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: submitButton.text
                font.pixelSize: form.compact ? 11 : Theme.body
                font.weight: Font.DemiBold
                color: "white"
                Accessible.ignored: true
            }
        }
    }

    UiText {
        id: acceptedLine
        objectName: "ticketAccepted"
        width: parent.width
        visible: !form.compact && form.model.didSubmit
        text: qsTr("Your issue was submitted. Support will reply by email.")
        font.pixelSize: Theme.footnote
        color: Theme.green
        wrapMode: Text.Wrap
    }
    UiText {
        id: errorLine
        objectName: "ticketError"
        width: parent.width
        visible: text !== ""
        text: form.model.submitError
        font.pixelSize: form.compact ? 8 : Theme.caption
        color: Theme.red
        wrapMode: Text.Wrap
    }
}
