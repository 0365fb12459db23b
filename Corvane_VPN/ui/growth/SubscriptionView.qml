pragma ComponentBehavior: Bound

import QtQuick
import Corvane 1.0
import Corvane.Controls

// The Subscription tab: the plans as cards, the payment strip and the web checkout. Its own
// navigation stack holds the login page that a purchase waits on while the user signs in. The
// root view loads it each time the tab is selected, so every visit starts with nothing selected.
PopoverStack {
    id: stack
    objectName: "subscriptionStack"
    initialItem: Component {
        PopoverPage {
            id: page
            objectName: "subscriptionRootPage"
            showsBackBar: false
            readonly property var model: GrowthScreens.createSubscription(page)
            // The login page while it is shown, and whether it closed itself after a sign-in.
            property var loginPage: null
            property bool loginSignedIn: false
            Component.onCompleted: model.appeared()

            // The login page (the account screens' sign-in form) follows the model: pushed when a
            // purchase needs a sign-in, popped when the model hides it after a sign-in.
            function showLogin() {
                const form = Qt.createComponent("qrc:/qt/qml/Corvane/Account/AuthFormView.qml")
                if (form.status !== Component.Ready) return
                page.loginSignedIn = false
                const shown = stack.pushPage(form, { signUp: false, purchasePrompt: qsTr("Log in") })
                shown.objectName = "purchaseLoginPage"
                shown.model.dismissRequested.connect(() => { page.loginSignedIn = true })
                page.loginPage = shown
            }
            Connections {
                target: stack
                function onDepthChanged() {
                    if (page.loginPage && stack.depth === 1) Qt.callLater(page.loginRemoved, page.loginPage) // qmllint disable type
                }
            }
            // The page left the stack: by its back button, or by itself once signed in.
            function loginRemoved(shown) {
                if (page.loginPage !== shown) return
                page.loginPage = null
                page.model.purchaseLoginClosed(page.loginSignedIn)
            }
            Connections {
                target: page.model
                function onChanged() {
                    if (page.model.showPurchaseLogin && !page.loginPage) {
                        page.showLogin()
                    } else if (!page.model.showPurchaseLogin && page.loginPage) {
                        const shown = page.loginPage
                        page.loginPage = null
                        if (stack.currentItem === shown) stack.popPage()
                    }
                }
            }

            Flickable {
                id: scroll
                objectName: "subscriptionScroll"
                anchors.fill: parent
                clip: true
                contentWidth: width
                contentHeight: column.implicitHeight
                boundsBehavior: Flickable.StopAtBounds

                Column {
                    id: column
                    // The column is rebuilt in each language along with its texts.
                    readonly property string language: Settings.language
                    x: (scroll.width - width) / 2
                    width: Math.min(720, scroll.width) - 24
                    spacing: 6
                    bottomPadding: 5

                    Item { width: 1; height: 34 - column.spacing }
                    SubscriptionHeroTitle {
                        width: parent.width
                    }
                    Column {
                        objectName: "subscriptionPlans"
                        width: parent.width
                        spacing: 5
                        Repeater {
                            // Rows that stay across changes keep their cards, so a card's pressed
                            // look animates.
                            model: page.model.cardList
                            SubscriptionPlanCard {
                                required property var model
                                objectName: "planCard_" + model.code
                                width: column.width
                                card: model
                                onTapped: model.isFree ? page.model.freePlanTapped()
                                                       : page.model.paidPlanTapped(model.code)
                            }
                        }
                    }
                    PaymentMethodStrip {
                        objectName: "paymentStrip"
                        width: parent.width
                        onClicked: page.model.paymentStripTapped()
                    }
                    UiText {
                        objectName: "subscriptionPlanError"
                        width: parent.width
                        visible: text !== ""
                        text: page.model.planLoadError
                        color: Theme.red
                        font.pixelSize: 9
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
