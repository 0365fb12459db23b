pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane 1.0
import Corvane.Controls

// The Me tab: the account card above the bound devices in one scrolling column, with a pull to
// refresh of its own, inside the tab's navigation stack (sign-in, recovery and change password
// are pushed onto it). The root view loads it each time the tab is selected, so its pages and
// their models start afresh at each visit.
PopoverStack {
    id: stack
    objectName: "meStack"

    Component {
        id: authForm
        AuthFormView {}
    }
    Component {
        id: changePassword
        // Without a success action: a changed password returns to the Me screen.
        ChangePasswordView {}
    }

    initialItem: Component {
        PopoverPage {
            id: root
            objectName: "meRootPage"
            showsBackBar: false
            readonly property var pull: AccountScreens.createMePull(root)
            readonly property bool isCurrent: StackView.status === StackView.Active

            Flickable {
                id: flick
                objectName: "meScroll"
                anchors.fill: parent
                contentWidth: width
                contentHeight: column.implicitHeight + 34 + 14
                // The column stays at the top while pulled: the pull moves it, not the scroll.
                boundsBehavior: Flickable.StopAtBounds
                interactive: root.pull.isScrollEnabled
                clip: true
                onContentYChanged: root.pull.scrollOffsetY = contentY - originY

                Column {
                    id: column
                    x: 12
                    y: 34 + columnOffset.value
                    width: flick.width - 24
                    // Rebuilt with fresh card models whenever the language changes.
                    Repeater {
                        model: [Settings.language]
                        delegate: Column {
                            id: cards
                            width: parent.width
                            spacing: 12
                            ProfileSummary {
                                objectName: "profileSummary"
                                width: cards.width
                                isOnScreen: root.isCurrent && root.visible
                                onLogInChosen: root.stack.pushPage(authForm, { signUp: false })
                                onSignUpChosen: root.stack.pushPage(authForm, { signUp: true })
                                onChangePasswordChosen: root.stack.pushPage(changePassword)
                            }
                            BoundDevicesCard {
                                objectName: "boundDevicesCard"
                                width: cards.width
                            }
                        }
                    }
                }
            }
            // How far the column is pushed down, eased towards the controller's value.
            QtObject {
                id: columnOffset
                property real value: root.pull.pullHeaderHeight
                Behavior on value { NumberAnimation { duration: 240; easing.type: Easing.OutCubic } }
            }

            // Watches the pointer over the column without taking it from the scroll view: the
            // pull runs beside the column's own scrolling.
            Item {
                id: pointerLayer
                anchors.fill: parent
                property point lastTranslation
                PointHandler {
                    id: pointer
                    acceptedButtons: Qt.LeftButton
                    onActiveChanged: {
                        if (!active) root.pull.dragEnded(pointerLayer.lastTranslation)
                    }
                    onPointChanged: {
                        if (!active) return
                        const t = Qt.point(point.scenePosition.x - point.scenePressPosition.x,
                                           point.scenePosition.y - point.scenePressPosition.y)
                        pointerLayer.lastTranslation = t
                        root.pull.dragMoved(t)
                    }
                    onCanceled: root.pull.dragCanceled()
                }
            }

            MePullRefreshHeader {
                objectName: "pullHeader"
                anchors.left: parent.left
                anchors.right: parent.right
                pull: root.pull
            }
        }
    }
}
