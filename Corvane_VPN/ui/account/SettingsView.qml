pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane 1.0
import Corvane.Controls
import Corvane.Growth

// The settings screen, with its own navigation stack: support, change password and delete
// account are pushed onto it. The root view loads it each time the settings button is clicked and
// destroys it when `close()` is emitted: by the header's back button (whatever is pushed), after
// sign-out, after a password change and after an acknowledged account deletion.
PopoverStack {
    id: settings
    signal close()

    // Closes once the emitting model has finished its signal: closing destroys it.
    function closeLater() {
        Qt.callLater(settings.close) // qmllint disable type
    }

    Component {
        id: supportPage
        SupportView {}
    }
    Component {
        id: changePasswordPage
        ChangePasswordView {
            successAction: () => settings.close()
        }
    }
    Component {
        id: deleteAccountPage
        DeleteAccountView {
            deletedAction: () => settings.close()
        }
    }

    initialItem: Component {
        PopoverPage {
            id: page
            objectName: "settingsRootPage"
            showsBackBar: false
            readonly property var model: AccountScreens.createSettings(page)

            Connections {
                target: page.model
                function onCloseRequested() { settings.closeLater() }
            }

            Rectangle {
                anchors.fill: parent
                color: Qt.rgba(1, 1, 1, 0.08)
            }
            // Header: the back chevron closes the whole screen, not one level.
            Rectangle {
                id: header
                objectName: "settingsHeader"
                anchors.left: parent.left
                anchors.right: parent.right
                height: 32
                color: Qt.rgba(1, 1, 1, 0.08)
                CircleIconButton {
                    objectName: "backButton"
                    anchors.left: parent.left
                    anchors.leftMargin: 7
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "chevron.left"
                    weight: Font.Bold
                    side: 30
                    accessibleName: qsTr("Back")
                    onClicked: settings.close()
                }
                UiText {
                    objectName: "settingsTitle"
                    x: 7 + 30 + 7
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Settings")
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 1
                    color: Qt.rgba(Theme.divider.r, Theme.divider.g, Theme.divider.b,
                                   Theme.divider.a * 0.45)
                }
            }

            Flickable {
                id: list
                objectName: "settingsList"
                anchors.top: header.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                contentHeight: sections.implicitHeight + 24
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                readonly property color rowBackground: Qt.rgba(Theme.surface.r, Theme.surface.g,
                                                                Theme.surface.b,
                                                                Theme.surface.a * 0.72)

                Column {
                    id: sections
                    x: 12
                    y: 8
                    width: list.width - 24
                    spacing: 12

                    ListSection {
                        objectName: "languageSection"
                        width: parent.width
                        background: list.rowBackground
                        // The whole row is the menu: the title at the leading edge, the chosen
                        // language and the menu mark at the trailing edge, like the other rows.
                        ComboBox {
                            id: languageMenu
                            objectName: "languageMenu"
                            width: parent.width
                            height: 36
                            leftPadding: 10
                            rightPadding: 10
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                            model: page.model.languages
                            currentIndex: {
                                const languages = page.model.languages
                                for (let i = 0; i < languages.length; ++i) {
                                    if (languages[i].code === page.model.language) return i
                                }
                                return -1
                            }
                            displayText: currentIndex >= 0
                                         ? page.model.languages[currentIndex].name : ""
                            Accessible.name: qsTr("Language")
                            Accessible.ignored: Modality.hides(languageMenu)
                            onActivated: index => {
                                page.model.language = page.model.languages[index].code
                            }
                            background: Item {
                                FocusRing { shown: languageMenu.visualFocus }
                            }
                            indicator: null
                            contentItem: Item {
                                UiText {
                                    anchors.left: parent.left
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: qsTr("Language")
                                    font.pixelSize: 12
                                    Accessible.ignored: true
                                }
                                Row {
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 5
                                    UiText {
                                        objectName: "languageMenuText"
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: languageMenu.displayText
                                        font.pixelSize: 12
                                        font.weight: Font.DemiBold
                                        color: Theme.green
                                        Accessible.ignored: true
                                    }
                                    Icon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        symbol: "chevron.up.chevron.down"
                                        size: 11
                                        weight: Font.DemiBold
                                        color: Theme.green
                                    }
                                }
                            }
                            delegate: ItemDelegate {
                                required property var modelData
                                required property int index
                                objectName: "languageOption_" + modelData.code
                                width: languageMenu.width
                                height: 26
                                text: modelData.name
                                // Each language's own name in the face of that language.
                                font.family: Theme.fontFamilyFor(modelData.code)
                                font.pixelSize: 12
                                highlighted: languageMenu.highlightedIndex === index
                            }
                        }
                    }

                    ListSection {
                        objectName: "supportSection"
                        width: parent.width
                        background: list.rowBackground
                        SettingsActionRow {
                            objectName: "supportRow"
                            width: parent.width
                            title: qsTr("Support")
                            symbol: "message"
                            onClicked: settings.pushPage(supportPage)
                        }
                    }

                    ListSection {
                        objectName: "deviceSection"
                        width: parent.width
                        background: list.rowBackground
                        PlainButton {
                            id: deviceRow
                            objectName: "deviceIDRow"
                            width: parent.width
                            height: 34
                            text: qsTr("Device ID") + " " + page.model.deviceIDDisplay
                            onClicked: page.model.copyDeviceID()
                            UiText {
                                x: 10
                                anchors.verticalCenter: parent.verticalCenter
                                text: qsTr("Device ID")
                                font.pixelSize: 12
                                Accessible.ignored: true
                            }
                            Row {
                                anchors.right: parent.right
                                anchors.rightMargin: 10
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 6
                                Icon {
                                    objectName: "deviceIDIcon"
                                    anchors.verticalCenter: parent.verticalCenter
                                    symbol: page.model.didCopyDeviceCode ? "checkmark.circle.fill"
                                                                         : "doc.on.doc"
                                    size: 12
                                    color: Theme.green
                                }
                                UiText {
                                    objectName: "deviceIDText"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: page.model.deviceIDDisplay
                                    font.family: "DejaVu Sans Mono"
                                    font.pixelSize: 11
                                    font.weight: Font.DemiBold
                                    color: Theme.green
                                    Accessible.ignored: true
                                }
                            }
                        }
                        Item {
                            width: parent.width
                            height: 34
                            UiText {
                                x: 10
                                anchors.verticalCenter: parent.verticalCenter
                                text: qsTr("App version")
                                font.pixelSize: 12
                            }
                            UiText {
                                objectName: "appVersionText"
                                anchors.right: parent.right
                                anchors.rightMargin: 10
                                anchors.verticalCenter: parent.verticalCenter
                                text: page.model.appVersionText
                                font.pixelSize: 12
                                color: Theme.secondaryText
                            }
                        }
                    }

                    ListSection {
                        objectName: "communitySection"
                        width: parent.width
                        background: list.rowBackground
                        title: qsTr("Join our community")
                        Repeater {
                            model: page.model.communityLinks
                            LinkRow {
                                required property var modelData
                                objectName: "communityRow_" + modelData.title
                                width: sections.width
                                title: modelData.title
                                symbol: modelData.systemImage
                                url: modelData.url
                                onActivated: target => page.model.openLink(target)
                            }
                        }
                    }

                    ListSection {
                        objectName: "legalSection"
                        width: parent.width
                        background: list.rowBackground
                        Repeater {
                            model: page.model.legalLinks
                            LinkRow {
                                required property var modelData
                                required property int index
                                objectName: index === 0 ? "privacyRow" : "termsRow"
                                width: sections.width
                                title: modelData.title
                                symbol: modelData.systemImage
                                url: modelData.url
                                onActivated: target => page.model.openLink(target)
                            }
                        }
                    }

                    ListSection {
                        objectName: "accountSection"
                        width: parent.width
                        background: list.rowBackground
                        visible: page.model.isSignedIn
                        SettingsActionRow {
                            objectName: "signOutRow"
                            width: parent.width
                            title: page.model.isAuthenticating ? qsTr("Signing Out")
                                                               : qsTr("Sign Out")
                            symbol: "rectangle.portrait.and.arrow.right"
                            destructive: true
                            enabled: !page.model.isAuthenticating
                            onClicked: page.model.signOut()
                        }
                        SettingsActionRow {
                            objectName: "changePasswordRow"
                            width: parent.width
                            title: qsTr("Change Password")
                            symbol: "key.fill"
                            onClicked: settings.pushPage(changePasswordPage)
                        }
                        SettingsActionRow {
                            objectName: "deleteAccountRow"
                            width: parent.width
                            title: qsTr("Delete Account")
                            symbol: "trash.fill"
                            destructive: true
                            onClicked: settings.pushPage(deleteAccountPage)
                        }
                    }
                }
            }
        }
    }
}
