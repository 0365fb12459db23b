pragma ComponentBehavior: Bound

import QtQuick
import Corvane 1.0
import Corvane.Controls

// The four tabs under every tab screen. A click writes its tab at once; the bar never refuses.
Rectangle {
    id: bar
    // "home", "subscription", "referral" or "me".
    property string selectedTab: "home"
    signal tabSelected(string tab)

    height: 48
    color: Qt.rgba(1, 1, 1, 0.2)

    readonly property var tabs: [
        { tab: "home", title: "Home", symbol: "house.fill" },
        { tab: "subscription", title: "Subscription", symbol: "creditcard.fill" },
        { tab: "referral", title: "Referral", symbol: "gift.fill" },
        { tab: "me", title: "Me", symbol: "person.fill" }
    ]

    Row {
        anchors.fill: parent
        Repeater {
            model: bar.tabs
            delegate: PlainButton {
                id: tabButton
                required property var modelData
                objectName: "tab_" + modelData.tab
                width: bar.width / bar.tabs.length
                height: bar.height
                readonly property color tint: bar.selectedTab === modelData.tab
                                              ? Theme.green : Theme.secondaryText
                text: qsTr(modelData.title)
                onClicked: bar.tabSelected(tabButton.modelData.tab)
                accessibleRole: Accessible.PageTab
                Accessible.selectable: true
                Accessible.selected: bar.selectedTab === modelData.tab
                Column {
                    anchors.centerIn: parent
                    width: parent.width
                    spacing: 2
                    Icon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        symbol: tabButton.modelData.symbol
                        size: 15
                        weight: Font.DemiBold
                        color: tabButton.tint
                    }
                    UiText {
                        objectName: "tabTitle_" + tabButton.modelData.tab
                        width: parent.width - 4
                        anchors.horizontalCenter: parent.horizontalCenter
                        horizontalAlignment: Text.AlignHCenter
                        text: qsTr(tabButton.modelData.title)
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        color: tabButton.tint
                        maximumLineCount: 1
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 8
                        elide: Text.ElideNone
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: Qt.rgba(Theme.divider.r, Theme.divider.g, Theme.divider.b, Theme.divider.a * 0.55)
    }
}
