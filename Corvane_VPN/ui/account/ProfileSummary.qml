import QtQuick
import Corvane 1.0
import Corvane.Controls

// The account card of the Me screen: avatar and name, the stored password behind its eye button
// (signed in), the plan figures, the activation error, and the entry card (signed out). Its model
// is made with the card, so a rebuilt card starts with the password hidden.
Rectangle {
    id: card
    // False while the card is covered or hidden: a revealed password is hidden again.
    property bool isOnScreen: true
    readonly property var model: AccountScreens.createProfileSummary(card)
    signal logInChosen()
    signal signUpChosen()
    signal changePasswordChosen()

    implicitHeight: column.implicitHeight + 24
    radius: 8
    color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, Theme.surface.a * 0.76)

    onIsOnScreenChanged: if (!isOnScreen) card.model.hidePassword()
    Component.onDestruction: card.model.hidePassword()

    Connections {
        target: card.model
        function onChangePasswordRequested() { card.changePasswordChosen() }
    }
    AlertBinding {
        when: card.model.showPasswordUnavailable
        name: "passwordAlert"
        title: qsTr("Password")
        message: qsTr("Change your password and sign in again to view it here.")
        buttons: [
            { title: qsTr("Change Password"), name: "ChangePassword",
              action: () => card.model.chooseChangePassword() },
            { title: qsTr("Cancel"), name: "Cancel", role: "cancel" }
        ]
        onAnswered: card.model.showPasswordUnavailable = false
    }

    Column {
        id: column
        x: 12
        y: 12
        width: card.width - 24
        spacing: 10

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: "person.crop.circle.fill"
            size: 46
            color: Theme.green
        }
        UiText {
            objectName: "profileName"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, column.width)
            text: card.model.accountDisplayName
            font.pixelSize: 15
            font.weight: Font.DemiBold
            elide: Text.ElideMiddle
        }
        // The password row, 4 px closer to the name.
        Item {
            objectName: "profilePasswordRow"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: card.model.isSignedIn
            width: passwordRow.implicitWidth
            height: visible ? passwordRow.implicitHeight - 4 : 0
            Row {
                id: passwordRow
                y: -4
                spacing: 8
                UiText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Password")
                    color: Theme.secondaryText
                    font.pixelSize: 10
                }
                Text {
                    objectName: "profilePasswordText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.model.passwordText
                    textFormat: Text.PlainText
                    color: Theme.secondaryText
                    font.family: Theme.monospaceFontFamily
                    font.pixelSize: 10
                    // Named "Password"; a screen reader reads the password itself, as its
                    // description, only while it is shown in clear.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: qsTr("Password")
                    Accessible.description: card.model.isPasswordRevealed ? card.model.passwordText
                                                                          : ""
                }
                CircleIconButton {
                    objectName: "profilePasswordVisibility"
                    anchors.verticalCenter: parent.verticalCenter
                    side: 24
                    symbol: card.model.revealIcon
                    color: Theme.secondaryText
                    accessibleName: card.model.revealAccessibleName
                    onClicked: card.model.togglePasswordReveal()
                }
            }
        }
        Column {
            width: column.width
            spacing: 10
            PlanStatusLine {
                objectName: "profilePlan"
                width: parent.width
                planName: card.model.planDisplayName
                isPro: card.model.isProPlan
            }
            InfoLine {
                objectName: "profileRemainingTime"
                width: parent.width
                title: qsTr("Remaining Time")
                value: card.model.remainingTimeText
            }
            InfoLine {
                objectName: "profileFreeData"
                width: parent.width
                title: qsTr("Free Data")
                value: card.model.freeTrafficText
            }
            InfoLine {
                objectName: "profileProData"
                width: parent.width
                visible: card.model.showsProTraffic
                title: qsTr("Pro Data")
                value: card.model.proTrafficText
            }
            InfoLine {
                objectName: "profileActivation"
                width: parent.width
                visible: card.model.showsBootstrapError
                title: qsTr("Activation")
                value: card.model.bootstrapError
            }
        }
        Rectangle {
            visible: !card.model.isSignedIn
            width: column.width
            height: 1
            color: Theme.divider
        }
        AuthEntryCard {
            objectName: "authEntryCard"
            visible: !card.model.isSignedIn
            width: column.width
            onLogInChosen: card.logInChosen()
            onSignUpChosen: card.signUpChosen()
        }
    }
}
