import QtQuick
import QtQuick.Layouts
import Corvane 1.0

// The root of the popover: the update prompt, the settings screen, or the four tabs with the
// tab bar and the settings button; above them the consent sheet and the controller's alerts.
// All decisions live in the `Content` view model.
Item {
    id: root

    // The host calls this when the popover shows the root view for the first time.
    function rootViewFirstShown() {
        Content.rootViewShown()
    }

    Rectangle {
        readonly property color sheen: Qt.rgba(1, 1, 1, 0.78)
        readonly property color windowColor: Window.window ? Window.window.color : "transparent"
        anchors.fill: parent
        // Over an opaque window the sheen is drawn as the opaque colour it gives: the software
        // renderer hands a translucent fill taller than about a hundred rows to other threads,
        // which costs more than the repaint under the animated connect button itself.
        color: windowColor.a === 1 ? Qt.tint(windowColor, sheen) : sheen
    }

    MacAppUpdateAvailableView {
        objectName: "updatePrompt"
        anchors.fill: parent
        visible: Content.hasPresentedAppUpdate
        onUpdate: Content.updateApp()
        onDismiss: Content.dismissAppUpdate()
    }

    Item {
        objectName: "settingsScreen"
        anchors.fill: parent
        visible: !Content.hasPresentedAppUpdate && Content.showSettings
        BackBar {
            objectName: "settingsBackBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            onBack: Content.closeSettings()
        }
    }

    Item {
        objectName: "tabs"
        anchors.fill: parent
        visible: !Content.hasPresentedAppUpdate && !Content.showSettings

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                HomeView {
                    objectName: "homeView"
                    anchors.fill: parent
                    visible: Content.selectedTab === "home"
                    // The consent sheet hides it completely.
                    popoverVisible: !Content.showVPNDataConsent
                }
                // The other tabs' screens come later; each is an empty page for now.
                Repeater {
                    model: ["subscription", "referral", "me"]
                    delegate: Item {
                        required property string modelData
                        objectName: modelData + "View"
                        anchors.fill: parent
                        visible: Content.selectedTab === modelData
                    }
                }
            }
            CompactBottomTabBar {
                objectName: "tabBar"
                Layout.fillWidth: true
                selectedTab: Content.selectedTab
                onTabSelected: tab => Content.selectedTab = tab
            }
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
            onClicked: Content.openSettings()
        }
    }

    VPNDataConsentView {
        objectName: "consentSheet"
        anchors.fill: parent
        visible: Content.showVPNDataConsent
        onAgree: Content.acceptVPNDataConsent()
        onDecline: Content.declineVPNDataConsent()
    }

    AlertDialog {
        objectName: "setupCautionAlert"
        visible: Content.showSetupCaution
        title: "Caution"
        message: "A VPN configuration must be installed for Corvane to work properly. Tap Allow to install it. You may be asked to confirm with Touch ID, Face ID, or your passcode."
        onAccepted: Content.showSetupCaution = false
    }

    AlertDialog {
        objectName: "onlineLimitAlert"
        visible: Content.showOnlineLimitAlert
        title: "Exceed Online Device"
        message: "Your account has reached the online device limit. Disconnect another device and try again."
        onAccepted: Content.showOnlineLimitAlert = false
    }
}
