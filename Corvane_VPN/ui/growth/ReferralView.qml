import QtQuick
import Corvane 1.0
import Corvane.Controls

// The Referral tab: its own navigation stack, so that the sign-in card pushes the sign-in and
// sign-up forms (the account screens' entry card and form) inside the tab. The root view loads it each time the tab is selected, so the
// page's model starts afresh at every visit: the overview is selected, the bind field is empty
// and the overview loads again.
PopoverStack {
    id: stack
    objectName: "referralStack"
    initialItem: Component {
        PopoverPage {
            id: page
            objectName: "referralRootPage"
            showsBackBar: false
            readonly property var model: GrowthScreens.createReferral(page)
            Component.onCompleted: model.appeared()

            function pushAuthForm(signUp) {
                const form = Qt.createComponent("qrc:/qt/qml/Corvane/Account/AuthFormView.qml")
                if (form.status === Component.Ready) stack.pushPage(form, { signUp: signUp })
            }

            Column {
                id: top
                anchors.left: parent.left
                anchors.right: parent.right
                topPadding: 10
                leftPadding: 12
                rightPadding: 12

                Column {
                    width: top.width - 24
                    spacing: 2
                    bottomPadding: 7
                    UiText {
                        objectName: "referralTitle"
                        width: parent.width
                        text: qsTr("Referral Programme")
                        font.pixelSize: 17
                        font.weight: Font.Bold
                        elide: Text.ElideRight
                    }
                    UiText {
                        objectName: "referralSubtitle"
                        width: parent.width
                        text: qsTr("Invite friends. Both earn Pro days.")
                        color: Theme.green
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        elide: Text.ElideRight
                    }
                }
                ReferralSectionPicker {
                    width: top.width - 24
                    section: page.model.section
                    onPicked: section => page.model.section = section
                }
                Item { width: 1; height: 8 }
            }

            // Rules, sign-in, overview, spinner and error: one scrolling column.
            Flickable {
                id: overviewScroll
                objectName: "referralOverviewScroll"
                anchors.top: top.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                visible: page.model.content !== "activity"
                clip: true
                contentWidth: width
                contentHeight: overviewColumn.implicitHeight
                boundsBehavior: Flickable.StopAtBounds

                Column {
                    id: overviewColumn
                    x: 12
                    width: overviewScroll.width - 24
                    spacing: page.model.content === "signedOut" ? 12 : 9
                    bottomPadding: 12

                    ReferralOverviewCard {
                        width: parent.width
                        visible: page.model.content === "overview"
                        model: page.model
                    }
                    Item {
                        objectName: "referralOverviewSpinner"
                        width: parent.width
                        height: 100
                        visible: page.model.content === "loading"
                        BusyDots { anchors.centerIn: parent }
                    }
                    Item {
                        width: parent.width
                        height: Math.max(100, errorColumn.implicitHeight)
                        visible: page.model.content === "error"
                        Column {
                            id: errorColumn
                            anchors.centerIn: parent
                            width: parent.width
                            spacing: 8
                            UiText {
                                objectName: "referralErrorText"
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                text: page.model.errorStateText
                                color: Theme.red
                                font.pixelSize: Theme.caption
                            }
                            ReferralButton {
                                objectName: "referralRefreshButton"
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: qsTr("Refresh")
                                onClicked: page.model.refresh()
                            }
                        }
                    }
                    ReferralRulesCard {
                        width: parent.width
                        visible: page.model.content === "overview" || page.model.content === "signedOut"
                    }
                    Rectangle {
                        objectName: "referralSignInCard"
                        width: parent.width
                        visible: page.model.content === "signedOut"
                        implicitHeight: signInColumn.implicitHeight + 24
                        radius: 8
                        color: Theme.surface
                        Column {
                            id: signInColumn
                            x: 12
                            y: 12
                            width: parent.width - 24
                            spacing: 9
                            Icon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                symbol: "lock.fill"
                                size: 16
                                color: Theme.green
                            }
                            UiText {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                text: qsTr("Log in to join the Referral Programme")
                                font.pixelSize: Theme.subheadline
                                font.weight: Font.Bold
                            }
                            Loader {
                                id: authEntry
                                objectName: "referralAuthEntry"
                                width: parent.width
                                source: "qrc:/qt/qml/Corvane/Account/AuthEntryCard.qml"
                                onLoaded: item.width = Qt.binding(() => authEntry.width)
                            }
                            Connections {
                                target: authEntry.item
                                ignoreUnknownSignals: true
                                function onLogInChosen() { page.pushAuthForm(false) }
                                function onSignUpChosen() { page.pushAuthForm(true) }
                            }
                        }
                    }
                }
            }

            ReferralActivityList {
                objectName: "referralActivity"
                anchors.top: top.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                visible: page.model.content === "activity"
                referral: page.model
            }
        }
    }
}
