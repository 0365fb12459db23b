import QtQuick
import QtQuick.Controls.Basic
import Corvane 1.0
import Corvane.Controls

// Sets a new account password: typed twice, checked as it is typed, sent through the session.
// After a change the backend accepted, `successAction` runs (the settings screen closes itself);
// without one the page leaves its stack.
PopoverPage {
    id: page
    objectName: "changePasswordPage"
    property var successAction: null
    readonly property var model: AccountScreens.createChangePassword(page)
    // Whether each entry shows its text in clear; both start hidden.
    property bool isNewVisible: false
    property bool isConfirmVisible: false

    Connections {
        target: page.model
        // Later: leaving destroys the page and its model, which is still emitting.
        function onSucceeded() { Qt.callLater(page.successAction ? page.successAction : page.dismiss) } // qmllint disable type
    }

    Flickable {
        id: scroll
        anchors.fill: parent
        contentHeight: column.implicitHeight + 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: column
            x: 12
            width: scroll.width - 24
            spacing: 10

            Column {
                width: parent.width
                topPadding: 4
                spacing: 5
                Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    symbol: "key.fill"
                    size: 30
                    weight: Font.DemiBold
                    color: Theme.green
                }
                UiText {
                    objectName: "changePasswordTitle"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Change Password")
                    font.pixelSize: 20
                    font.weight: Font.Bold
                }
            }

            Card {
                width: parent.width
                padding: 10
                spacing: 8
                color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b,
                               Theme.surface.a * 0.68)

                AuthInputRow {
                    id: newField
                    objectName: "newPasswordField"
                    width: parent.width
                    icon: "key.fill"
                    placeholder: qsTr("New password")
                    isSecure: true
                    isTextVisible: page.isNewVisible
                    showsVisibilityToggle: true
                    isInvalid: page.model.newPasswordError !== ""
                    text: page.model.newPassword
                    onTextEdited: {
                        page.model.newPassword = text
                        // A refused character leaves the field as it was.
                        if (text !== page.model.newPassword) text = page.model.newPassword
                    }
                    onVisibilityToggled: page.isNewVisible = !page.isNewVisible
                    onAccepted: confirmField.field.forceActiveFocus()
                }
                AuthInputHint {
                    objectName: "newPasswordHint"
                    width: parent.width
                    text: qsTr("6-20 characters, letters, numbers, or symbols; no spaces")
                    isInvalid: page.model.newPasswordError !== ""
                }
                AuthInputRow {
                    id: confirmField
                    objectName: "confirmPasswordField"
                    width: parent.width
                    icon: "checkmark.seal.fill"
                    placeholder: qsTr("Confirm your new password")
                    isSecure: true
                    isTextVisible: page.isConfirmVisible
                    showsVisibilityToggle: true
                    isInvalid: page.model.confirmError !== ""
                    text: page.model.confirmPassword
                    onTextEdited: {
                        page.model.confirmPassword = text
                        if (text !== page.model.confirmPassword) text = page.model.confirmPassword
                    }
                    onVisibilityToggled: page.isConfirmVisible = !page.isConfirmVisible
                    onAccepted: page.model.submit()
                }
                AuthInputHint {
                    objectName: "confirmPasswordHint"
                    width: parent.width
                    visible: page.model.confirmError !== ""
                    text: page.model.confirmError
                    isInvalid: true
                }
                UiText {
                    objectName: "changePasswordError"
                    width: parent.width
                    visible: text !== ""
                    text: page.model.errorText
                    font.pixelSize: 9
                    font.weight: Font.Medium
                    color: Theme.red
                    wrapMode: Text.Wrap
                }
            }

            PrimaryButton {
                objectName: "changePasswordButton"
                width: parent.width
                minimumHeight: 38
                fontSize: 13
                text: qsTr("Change Password")
                busy: page.model.isAuthenticating
                busyText: qsTr("Please wait")
                enabled: page.model.canSubmit
                onClicked: page.model.submit()
            }
        }
    }
}
