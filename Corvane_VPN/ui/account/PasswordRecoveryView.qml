import QtQuick
import QtQuick.Controls.Basic
import Corvane 1.0
import Corvane.Controls

// The password-recovery request, pushed from the sign-in form: an e-mail for the reply, the
// account's user ID and a device ID used with it before, sent to support as a ticket. Each field
// says what is wrong as soon as it is not empty; the button stays disabled until all pass.
PopoverPage {
    id: page
    objectName: "passwordRecoveryPage"
    readonly property var model: AccountScreens.createPasswordRecovery(page)

    StackView.onActivated: page.model.prefillDeviceID()

    Flickable {
        id: flick
        objectName: "recoveryScroll"
        anchors.fill: parent
        contentHeight: card.height + 8
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Rectangle {
            id: card
            x: 12
            width: flick.width - 24
            height: content.implicitHeight + 24
            radius: 8
            color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b,
                           Theme.surface.a * 0.45)

            Column {
                id: content
                x: 12
                y: 12
                width: card.width - 24
                spacing: 10

                UiText {
                    text: qsTr("Password Recovery")
                    font.pixelSize: 18
                    font.weight: Font.Bold
                }
                UiText {
                    width: parent.width
                    text: qsTr("Enter your email, username, and a device ID previously used with this account. Support will verify the request and reply by email.")
                    color: Theme.secondaryText
                    font.pixelSize: 10
                    wrapMode: Text.Wrap
                }

                Column {
                    width: parent.width
                    spacing: 4
                    UiText { text: qsTr("Email"); font.pixelSize: 11; font.weight: Font.DemiBold }
                    TextFieldRow {
                        objectName: "recoveryEmail"
                        label: qsTr("Email")
                        width: parent.width
                        implicitHeight: 28
                        placeholder: "name@gmail.com"
                        text: page.model.email
                        onTextEdited: page.model.email = text
                        field.font.pixelSize: 11
                        field.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText
                    }
                    UiText {
                        objectName: "recoveryEmailLine"
                        visible: page.model.showsEmailHint
                        width: parent.width
                        text: qsTr("Use a mainstream email, such as Gmail, Outlook, Hotmail, iCloud, Yahoo, or Proton.")
                        color: Theme.red
                        font.pixelSize: 8
                        wrapMode: Text.Wrap
                    }
                }
                Column {
                    width: parent.width
                    spacing: 4
                    UiText { text: qsTr("Account username"); font.pixelSize: 11; font.weight: Font.DemiBold }
                    TextFieldRow {
                        objectName: "recoveryUsername"
                        label: qsTr("Account username")
                        width: parent.width
                        implicitHeight: 28
                        placeholder: qsTr("User ID")
                        text: page.model.username
                        onTextEdited: page.model.username = text
                        field.font.pixelSize: 11
                        field.inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    }
                    UiText {
                        objectName: "recoveryUsernameLine"
                        visible: text !== ""
                        width: parent.width
                        text: page.model.usernameError
                        color: Theme.red
                        font.pixelSize: 8
                        wrapMode: Text.Wrap
                    }
                }
                Column {
                    width: parent.width
                    spacing: 4
                    UiText { text: qsTr("Previous device ID"); font.pixelSize: 11; font.weight: Font.DemiBold }
                    TextFieldRow {
                        objectName: "recoveryDevice"
                        label: qsTr("Previous device ID")
                        width: parent.width
                        implicitHeight: 28
                        placeholder: "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"
                        text: page.model.previousDeviceID
                        onTextEdited: page.model.previousDeviceID = text
                        field.font.pixelSize: 11
                        field.inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    }
                    UiText {
                        objectName: "recoveryDeviceLine"
                        visible: text !== ""
                        width: parent.width
                        text: page.model.deviceIDError
                        color: Theme.red
                        font.pixelSize: 8
                        wrapMode: Text.Wrap
                    }
                }

                PlainButton {
                    id: submit
                    objectName: "recoverySubmit"
                    width: parent.width
                    height: 36
                    enabled: page.model.canSubmit
                    text: page.model.didSubmit ? qsTr("Submitted") : qsTr("Submit recovery request")
                    focusRadius: 10
                    onClicked: page.model.submit()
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
                            visible: page.model.isSubmitting
                            color: "white"
                        }
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !page.model.isSubmitting
                            symbol: page.model.didSubmit ? "checkmark.circle.fill" : "paperplane.fill"
                            size: 11
                            color: "white"
                        }
                        UiText {
                            id: submitText
                            objectName: "recoverySubmitText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: submit.text
                            color: "white"
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            Accessible.ignored: true
                        }
                    }
                }
                UiText {
                    objectName: "recoveryConfirmation"
                    visible: page.model.didSubmit
                    width: parent.width
                    text: qsTr("Your recovery request was submitted. Support will reply by email.")
                    color: Theme.green
                    font.pixelSize: 9
                    wrapMode: Text.Wrap
                }
                UiText {
                    objectName: "recoveryError"
                    visible: text !== ""
                    width: parent.width
                    text: page.model.submitError
                    color: Theme.red
                    font.pixelSize: 9
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
