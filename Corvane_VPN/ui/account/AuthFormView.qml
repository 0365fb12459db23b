import QtQuick
import QtQuick.Controls.Basic
import Corvane 1.0
import Corvane.Controls

// The sign-in and sign-up form, a page pushed onto a tab's stack: user ID and password, the
// submit, the switch between the modes and, signing in, the way to password recovery. It closes
// itself once the account is signed in.
//   stack.pushPage(authForm, { signUp: false, purchasePrompt: "" })
PopoverPage {
    id: page
    objectName: "authFormPage"
    property bool signUp: false
    property string purchasePrompt
    readonly property var model: AccountScreens.createAuthForm(page, signUp, purchasePrompt)

    Component {
        id: recoveryPage
        PasswordRecoveryView {}
    }
    Connections {
        target: page.model
        function onDismissRequested() { page.dismiss() }
        function onFocusUsernameRequested() { usernameRow.field.forceActiveFocus() }
    }

    // Brings the focused entry to the middle of the visible area.
    function reveal(item) {
        const target = item.mapToItem(content, 0, 0).y + item.height / 2 - flick.height / 2
        scroll.to = Math.max(0, Math.min(target, flick.contentHeight - flick.height))
        scroll.restart()
    }
    NumberAnimation {
        id: scroll
        target: flick
        property: "contentY"
        duration: 200
        easing.type: Easing.OutQuad
    }

    Flickable {
        id: flick
        objectName: "authFormScroll"
        anchors.fill: parent
        contentHeight: content.implicitHeight + 8
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: content
            x: 12
            width: flick.width - 24
            spacing: 10

            Column {
                width: parent.width
                topPadding: 4
                spacing: 5
                Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    symbol: page.model.isSignUp ? "person.crop.circle.badge.plus"
                                                : "person.crop.circle.badge.checkmark"
                    size: 32
                    weight: Font.DemiBold
                    color: Theme.green
                }
                UiText {
                    objectName: "authTitle"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: page.model.isSignUp ? qsTr("Sign up") : qsTr("Log in")
                    font.pixelSize: 22
                    font.weight: Font.Bold
                }
                UiText {
                    objectName: "authPurchasePrompt"
                    visible: page.model.purchasePrompt !== ""
                    width: parent.width - 20
                    x: 10
                    horizontalAlignment: Text.AlignHCenter
                    text: page.model.purchasePrompt
                    color: Theme.green
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                }
            }

            Rectangle {
                width: parent.width
                height: fields.implicitHeight + 20
                radius: 8
                color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b,
                               Theme.surface.a * 0.68)
                Column {
                    id: fields
                    x: 10
                    y: 10
                    width: parent.width - 20
                    spacing: 8
                    AuthInputRow {
                        id: usernameRow
                        objectName: "usernameRow"
                        width: parent.width
                        icon: "person.text.rectangle.fill"
                        placeholder: qsTr("User ID")
                        text: page.model.username
                        isInvalid: page.model.isUsernameInvalid
                        onTextEdited: page.model.username = text
                        onAccepted: passwordRow.field.forceActiveFocus()
                        field.onActiveFocusChanged: if (field.activeFocus) page.reveal(usernameRow)
                    }
                    AuthInputHint {
                        objectName: "usernameHint"
                        visible: page.model.isSignUp
                        width: parent.width
                        text: qsTr("6-20 characters, letters or numbers only")
                        isInvalid: page.model.isUsernameInvalid
                    }
                    AuthInputRow {
                        id: passwordRow
                        objectName: "passwordRow"
                        width: parent.width
                        icon: "lock.fill"
                        placeholder: qsTr("Password")
                        text: page.model.password
                        isSecure: true
                        isTextVisible: page.model.isPasswordVisible
                        showsVisibilityToggle: true
                        isInvalid: page.model.isPasswordInvalid
                        onTextEdited: page.model.password = text
                        onVisibilityToggled: page.model.isPasswordVisible = !page.model.isPasswordVisible
                        onAccepted: page.model.submit()
                        field.onActiveFocusChanged: if (field.activeFocus) page.reveal(passwordRow)
                    }
                    AuthInputHint {
                        objectName: "passwordHint"
                        visible: page.model.isSignUp
                        width: parent.width
                        text: qsTr("6-20 characters, letters, numbers, or symbols; no spaces")
                        isInvalid: page.model.isPasswordInvalid
                    }
                    UiText {
                        objectName: "authError"
                        visible: text !== ""
                        width: parent.width
                        text: page.model.errorText
                        color: Theme.red
                        font.pixelSize: 9
                        font.weight: Font.Medium
                        wrapMode: Text.Wrap
                    }
                }
            }

            TextButton {
                id: forgot
                objectName: "forgotPasswordButton"
                visible: !page.model.isSignUp
                width: parent.width
                horizontalAlignment: Text.AlignRight
                text: qsTr("Forgot your password?")
                fontSize: 10
                onClicked: page.stack.pushPage(recoveryPage)
            }

            Column {
                width: parent.width
                spacing: 5
                PrimaryButton {
                    objectName: "authSubmitButton"
                    width: parent.width
                    minimumHeight: 38
                    fontSize: 13
                    text: page.model.isSignUp ? qsTr("Sign up") : qsTr("Log in")
                    busy: page.model.isAuthenticating
                    busyText: qsTr("Please wait")
                    enabled: page.model.isSubmitEnabled
                    onClicked: page.model.submit()
                }
                TextButton {
                    objectName: "authModeButton"
                    width: parent.width
                    height: Math.max(22, implicitHeight)
                    text: page.model.isSignUp ? qsTr("Already have account? Log in Here")
                                              : qsTr("Create your account here")
                    fontSize: 9
                    onClicked: page.model.switchMode()
                }
            }
        }
    }
}
