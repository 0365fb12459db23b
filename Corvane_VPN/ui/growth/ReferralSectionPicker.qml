pragma ComponentBehavior: Bound

import QtQuick
import Corvane 1.0
import Corvane.Controls

// The segmented picker of the referral sections: "Overview" and "Activity".
Rectangle {
    id: picker
    property string section
    signal picked(string section)

    implicitHeight: 24
    radius: 7
    color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.07)

    Row {
        anchors.fill: parent
        anchors.margins: 2
        Repeater {
            model: [
                { section: "overview", title: qsTr("Overview") },
                { section: "activity", title: qsTr("Activity") }
            ]
            PlainButton {
                id: sectionTab
                required property var modelData
                readonly property bool selected: picker.section === modelData.section
                objectName: "referralSection_" + modelData.section
                width: (picker.width - 4) / 2
                height: picker.height - 4
                text: modelData.title
                focusRadius: 7
                onClicked: picker.picked(sectionTab.modelData.section)
                accessibleRole: Accessible.PageTab
                Accessible.selected: selected
                Rectangle {
                    anchors.fill: parent
                    radius: 5
                    color: sectionTab.selected ? "white" : "transparent"
                }
                UiText {
                    anchors.centerIn: parent
                    text: sectionTab.modelData.title
                    font.pixelSize: Theme.footnote
                    font.weight: sectionTab.selected ? Font.DemiBold : Font.Normal
                    Accessible.ignored: true
                }
            }
        }
    }
}
