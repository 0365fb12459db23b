import QtQuick
import QtQuick.Controls.Basic
import Corvane 1.0
import Corvane.Controls

// Deletes the signed-in account in two steps: the warning (Continue or Cancel), then the current
// password. A deletion the backend accepted shows the "Account deleted" alert; its OK runs
// `deletedAction` (the settings screen closes itself), or leaves the page without one.
PopoverPage {
    id: page
    objectName: "deleteAccountPage"
    property var deletedAction: null
    readonly property var model: AccountScreens.createDeleteAccount(page)
    // Whether the password shows in clear; it starts hidden.
    property bool isPasswordVisible: false

    Connections {
        target: page.model
        // Later: leaving destroys the page and its model, which is still emitting.
        function onFinished() { Qt.callLater(page.deletedAction ? page.deletedAction : page.dismiss) } // qmllint disable type
    }

    AlertBinding {
        when: page.model.showDeletedAlert
        name: "accountDeletedAlert"
        title: qsTr("Account deleted")
        buttons: [{ title: qsTr("OK"), name: "OK", role: "cancel",
                    action: () => page.model.finish() }]
    }

    Flickable {
        id: scroll
        anchors.fill: parent
        contentHeight: column.implicitHeight + 20 + 240
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: column
            x: 16
            width: scroll.width - 32
            spacing: 18

            Column {
                width: parent.width
                topPadding: 12
                spacing: 12
                Icon {
                    symbol: "exclamationmark.triangle.fill"
                    size: 40
                    weight: Font.Bold
                    color: Theme.red
                }
                UiText {
                    objectName: "deleteAccountTitle"
                    width: parent.width
                    text: qsTr("Delete Account")
                    font.pixelSize: Theme.largeTitle
                    font.weight: Font.Bold
                    wrapMode: Text.Wrap
                }
                UiText {
                    width: parent.width
                    text: qsTr("This will permanently delete your account access and mark your account as deleted, including your subscription status. This action cannot be undone.")
                    font.pixelSize: Theme.body
                    color: Theme.secondaryText
                    wrapMode: Text.Wrap
                }
            }

            // The warning step.
            Column {
                width: parent.width
                spacing: 12
                visible: !page.model.didConfirmWarning
                PrimaryButton {
                    objectName: "deleteContinueButton"
                    width: parent.width
                    minimumHeight: 52
                    tint: Theme.red
                    text: qsTr("Continue")
                    onClicked: {
                        page.model.confirmWarning()
                        passwordField.field.forceActiveFocus()
                    }
                }
                TextButton {
                    objectName: "deleteCancelButton"
                    width: parent.width
                    height: 44
                    text: qsTr("Cancel")
                    onClicked: page.dismiss()
                }
            }

            // The password step.
            Card {
                objectName: "deletePasswordCard"
                width: parent.width
                visible: page.model.didConfirmWarning
                padding: 16
                spacing: 14
                UiText {
                    width: parent.width
                    text: qsTr("Enter your current password to confirm account deletion.")
                    font.pixelSize: Theme.subheadline
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                }
                AuthInputRow {
                    id: passwordField
                    objectName: "deletePasswordField"
                    width: parent.width
                    icon: "lock.fill"
                    placeholder: qsTr("Current password")
                    isSecure: true
                    isTextVisible: page.isPasswordVisible
                    showsVisibilityToggle: true
                    isInvalid: page.model.passwordError !== ""
                    text: page.model.password
                    onTextEdited: {
                        page.model.password = text
                        // A refused character leaves the field as it was.
                        if (text !== page.model.password) text = page.model.password
                    }
                    onVisibilityToggled: page.isPasswordVisible = !page.isPasswordVisible
                    onAccepted: page.model.submit()
                }
                AuthInputHint {
                    objectName: "deletePasswordHint"
                    width: parent.width
                    visible: page.model.passwordError !== ""
                    text: page.model.passwordError
                    isInvalid: true
                }
                UiText {
                    objectName: "deleteAccountError"
                    width: parent.width
                    visible: text !== ""
                    text: page.model.errorText
                    font.pixelSize: Theme.footnote
                    font.weight: Font.Medium
                    color: Theme.red
                    wrapMode: Text.Wrap
                }
                PrimaryButton {
                    objectName: "deleteAccountButton"
                    width: parent.width
                    minimumHeight: 52
                    tint: Theme.red
                    text: qsTr("Delete Account")
                    busy: page.model.isAuthenticating
                    busyText: qsTr("Please wait")
                    enabled: page.model.canSubmit
                    onClicked: page.model.submit()
                }
            }
        }
    }
}
