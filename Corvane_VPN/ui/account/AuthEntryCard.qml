import QtQuick
import Corvane 1.0
import Corvane.Controls

// The two ways in for a signed-out user: "Log in" and "Sign up", each opening the form in its
// mode. The owner pushes the form.
Column {
    id: entry
    signal logInChosen()
    signal signUpChosen()

    spacing: 12

    PlainButton {
        id: logIn
        objectName: "entryLogInButton"
        width: entry.width
        height: Math.max(50, logInLabel.implicitHeight + 16)
        text: qsTr("Log in")
        focusRadius: 10
        onClicked: entry.logInChosen()
        Rectangle {
            anchors.fill: parent
            radius: 8
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: Theme.ink }
                GradientStop { position: 1.0; color: Theme.green }
            }
        }
        Row {
            id: logInLabel
            anchors.centerIn: parent
            spacing: 10
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "person.fill.checkmark"
                size: Theme.headline
                color: "white"
            }
            UiText {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Log in")
                color: "white"
                font.pixelSize: Theme.headline
                font.weight: Font.Bold
                Accessible.ignored: true
            }
        }
    }
    PlainButton {
        objectName: "entrySignUpButton"
        width: entry.width
        height: Math.max(38, signUpLabel.implicitHeight + 12)
        text: qsTr("Sign up")
        focusRadius: 10
        onClicked: entry.signUpChosen()
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: Qt.rgba(Theme.selectionSurface.r, Theme.selectionSurface.g,
                           Theme.selectionSurface.b, Theme.selectionSurface.a * 0.9)
        }
        UiText {
            id: signUpLabel
            anchors.centerIn: parent
            text: qsTr("Sign up")
            color: Theme.green
            font.pixelSize: Theme.subheadline
            font.weight: Font.Bold
            Accessible.ignored: true
        }
    }
}
