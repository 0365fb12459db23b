pragma ComponentBehavior: Bound

import QtQuick
import Corvane 1.0
import Corvane.Controls

// The programme's rules: what an inviter earns, the first-purchase bonus and the invite limit.
Rectangle {
    id: card
    objectName: "referralRulesCard"
    implicitHeight: rules.implicitHeight + 22
    radius: 8
    color: Theme.surface

    Column {
        id: rules
        x: 11
        y: 11
        width: card.width - 22
        spacing: 7
        Repeater {
            model: [
                { symbol: "gift", text: qsTr("You earn 10% of every referred purchase in Pro days, rounded up.") },
                { symbol: "sparkles", text: qsTr("First purchase bonus: Week 1\u20133 days \u00B7 Month 3\u20137 days \u00B7 3 Months 10\u201315 days \u00B7 Year 30\u201345 days.") },
                { symbol: "person.2", text: qsTr("Each member can invite up to 10 friends.") }
            ]
            Row {
                id: rule
                required property var modelData
                width: rules.width
                spacing: 6
                Icon {
                    symbol: rule.modelData.symbol
                    size: 11
                    color: Theme.primaryText
                }
                UiText {
                    width: parent.width - 17
                    text: rule.modelData.text
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                }
            }
        }
    }
}
