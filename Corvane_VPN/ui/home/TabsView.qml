import QtQuick
import Corvane 1.0
import Corvane.Controls

// The four tabs: the selected tab's screen, the tab bar under it and the settings button over
// it. Only the selected tab's screen exists, and only while this view is shown (visible with its
// parents), so leaving a tab or hiding the tabs destroys its pages and view models and each visit
// starts afresh. The screens other than Home are loaded by address, so that their files are read
// and compiled at their first showing, not at start-up.
Item {
    id: tabs

    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: tabBar.top

        Loader {
            anchors.fill: parent
            active: tabs.visible && Content.selectedTab === "home"
            sourceComponent: Component {
                HomeView {
                    objectName: "homeView"
                    // The consent sheet hides it completely.
                    popoverVisible: !Content.showVPNDataConsent
                }
            }
        }
        Loader {
            anchors.fill: parent
            active: tabs.visible && Content.selectedTab === "subscription"
            source: "qrc:/qt/qml/Corvane/Growth/SubscriptionView.qml"
            onLoaded: item.objectName = "subscriptionView"
        }
        Loader {
            anchors.fill: parent
            active: tabs.visible && Content.selectedTab === "referral"
            source: "qrc:/qt/qml/Corvane/Growth/ReferralView.qml"
            onLoaded: item.objectName = "referralView"
        }
        Loader {
            anchors.fill: parent
            active: tabs.visible && Content.selectedTab === "me"
            source: "qrc:/qt/qml/Corvane/Account/MeView.qml"
            onLoaded: item.objectName = "meView"
        }
    }
    CompactBottomTabBar {
        id: tabBar
        objectName: "tabBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        selectedTab: Content.selectedTab
        onTabSelected: tab => Content.selectedTab = tab
    }

    CircleIconButton {
        objectName: "settingsButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 7
        anchors.rightMargin: 9
        symbol: "gearshape"
        weight: Font.DemiBold
        side: 28
        color: Theme.primaryText
        accessibleName: qsTr("Settings")
        onClicked: Content.openSettings()
    }
}
