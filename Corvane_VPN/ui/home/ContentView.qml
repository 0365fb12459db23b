import QtQuick
import Corvane 1.0
import Corvane.Controls
import Corvane.Account

// The root of the popover: the update prompt, the settings screen, or the four tabs (TabsView);
// above them the consent sheet and the one alert host. All decisions live in the `Content` view
// model.
//
// Only what is shown exists: the settings screen while it is open (leaving it destroys its pages
// and view models, so each visit starts afresh), a tab's screen while its tab is selected and the
// tabs are shown. The screens are loaded by address, so that their files are read and compiled at
// their first showing, not at start-up.
Item {
    id: root

    readonly property bool showsPrompt: Content.hasPresentedAppUpdate
    readonly property bool showsSettings: !showsPrompt && Content.showSettings
    readonly property bool showsTabs: !showsPrompt && !Content.showSettings

    // Without consent the consent sheet opens over the whole popover as it first shows, so until
    // it first closes the tabs behind it are not made: a first launch builds the sheet alone.
    // Consent is never taken back, so once made the tabs stay and are only hidden.
    property bool awaitsFirstConsentAnswer: !Content.hasAcceptedVPNDataConsent

    Rectangle {
        readonly property color sheen: Qt.rgba(1, 1, 1, 0.78)
        readonly property color windowColor: Window.window ? Window.window.color : "transparent"
        anchors.fill: parent
        // Over an opaque window the sheen is drawn as the opaque colour it gives: the software
        // renderer hands a translucent fill taller than about a hundred rows to other threads,
        // which costs more than the repaint under the animated connect button itself.
        color: windowColor.a === 1 ? Qt.tint(windowColor, sheen) : sheen
    }

    // Made only while presented, and loaded by address like the screens below: neither its file
    // nor the layouts module it uses is read at start-up for a prompt that most launches never
    // show.
    Loader {
        id: updateLoader
        anchors.fill: parent
        active: root.showsPrompt
        source: "qrc:/qt/qml/Corvane/Home/MacAppUpdateAvailableView.qml"
        onLoaded: item.objectName = "updatePrompt"
    }
    Connections {
        target: updateLoader.item as MacAppUpdateAvailableView
        function onUpdate() { Content.updateApp() }
        function onDismiss() { Content.dismissAppUpdate() }
    }

    Loader {
        id: settingsLoader
        anchors.fill: parent
        active: root.showsSettings
        source: "qrc:/qt/qml/Corvane/Account/SettingsView.qml"
        onLoaded: item.objectName = "settingsScreen"
    }
    Connections {
        target: settingsLoader.item as SettingsView
        function onClose() { Content.closeSettings() }
    }

    Connections {
        target: Content
        function onShowVPNDataConsentChanged() {
            if (!Content.showVPNDataConsent) root.awaitsFirstConsentAnswer = false
        }
    }
    Loader {
        anchors.fill: parent
        active: !root.awaitsFirstConsentAnswer
        visible: root.showsTabs
        source: "qrc:/qt/qml/Corvane/Home/TabsView.qml"
        onLoaded: item.objectName = "tabs"
    }

    // Made anew at each presentation; only its two buttons close it.
    PopoverSheet {
        closable: false
        presented: Content.showVPNDataConsent
        content: Component {
            VPNDataConsentView {
                objectName: "consentSheet"
                onAgree: Content.acceptVPNDataConsent()
                onDecline: Content.declineVPNDataConsent()
            }
        }
    }

    // The tunnel controller's alerts; "OK" clears the controller's flag.
    AlertBinding {
        when: Content.showSetupCaution
        name: "setupCautionAlert"
        title: qsTr("Caution")
        message: qsTr("A VPN configuration must be installed for Corvane to work properly. Tap Allow to install it. You may be asked to confirm with Touch ID, Face ID, or your passcode.")
        buttons: [{ title: qsTr("OK"), name: "OK", role: "cancel" }]
        onAnswered: Content.showSetupCaution = false
    }
    AlertBinding {
        when: Content.showOnlineLimitAlert
        name: "onlineLimitAlert"
        title: qsTr("Exceed Online Device")
        message: qsTr("Your account has reached the online device limit. Disconnect another device and try again.")
        buttons: [{ title: qsTr("OK"), name: "OK", role: "cancel" }]
        onAnswered: Content.showOnlineLimitAlert = false
    }

    AlertHost {}
}
