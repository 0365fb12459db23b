pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane 1.0
import Corvane.Controls

// The signed-in overview: the own code with copy and share, then the code the user was invited
// with or the card to bind one, then the three figures.
Rectangle {
    id: card
    objectName: "referralOverviewCard"
    property var model

    implicitHeight: column.implicitHeight + 22
    radius: 9
    color: Theme.surface

    Column {
        id: column
        x: 11
        y: 11
        width: card.width - 22
        spacing: 8

        // The code card.
        Item {
            width: parent.width
            height: Math.max(codeColumn.implicitHeight, copyButton.height)
            Column {
                id: codeColumn
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                UiText {
                    text: qsTr("YOUR CODE")
                    color: Theme.secondaryText
                    font.pixelSize: 9
                    font.weight: Font.Bold
                }
                UiText {
                    objectName: "referralCodeText"
                    text: card.model.displayCode
                    font.family: Theme.monospaceFontFamily
                    font.pixelSize: 20
                    font.weight: Font.Bold
                }
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                ReferralButton {
                    id: copyButton
                    objectName: "referralCopyButton"
                    prominent: true
                    symbol: card.model.didCopy ? "checkmark" : "doc.on.doc"
                    accessibleName: qsTr("Copy")
                    onClicked: card.model.copyCode()
                }
                ReferralButton {
                    id: shareButton
                    objectName: "referralShareButton"
                    bordered: true
                    symbol: "square.and.arrow.up"
                    accessibleName: qsTr("Share")
                    onClicked: shareMenu.popup(shareButton, 0, shareButton.height)
                }
            }
            Menu {
                id: shareMenu
                objectName: "referralShareMenu"
                Repeater {
                    model: card.model.shareTargets
                    MenuItem {
                        required property string modelData
                        objectName: "referralShare_" + modelData
                        text: modelData === "email" ? qsTr("E-mail") : qsTr("Copy")
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.footnote
                        onTriggered: card.model.share(modelData)
                    }
                }
            }
        }

        // Invited with ...
        Rectangle {
            objectName: "referralInvitedWith"
            width: parent.width
            visible: card.model.isBound
            implicitHeight: invitedRow.implicitHeight + 18
            radius: 8
            color: Qt.rgba(Theme.green.r, Theme.green.g, Theme.green.b, 0.09)
            Row {
                id: invitedRow
                x: 9
                y: 9
                width: parent.width - 18
                spacing: 5
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "checkmark.seal.fill"
                    size: 12
                    color: Theme.green
                }
                UiText {
                    objectName: "referralInvitedWithText"
                    width: parent.width - 17
                    text: card.model.invitedWithText
                    color: Theme.green
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
            }
        }

        // The bind card.
        Column {
            objectName: "referralBindCard"
            width: parent.width
            visible: !card.model.isBound
            spacing: 6
            UiText {
                text: qsTr("Someone invited you?")
                font.pixelSize: 12
                font.weight: Font.Bold
            }
            Row {
                width: parent.width
                spacing: 6
                TextField {
                    id: codeField
                    objectName: "referralCodeInput"
                    width: parent.width - bindButton.width - 6
                    height: 26
                    placeholderText: "XXXX-XXXX"
                    text: card.model.codeInput
                    color: Theme.primaryText
                    placeholderTextColor: Theme.tertiaryText
                    font.family: Theme.monospaceFontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    leftPadding: 6
                    topPadding: 0
                    bottomPadding: 0
                    verticalAlignment: TextInput.AlignVCenter
                    selectByMouse: true
                    property string accessibleName: qsTr("Referral code")
                    Accessible.name: qsTr("Referral code")
                    background: Rectangle {
                        radius: 5
                        color: "white"
                        border.width: 1
                        border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.2)
                    }
                    // The model keeps the text in display form and hands it back through the
                    // binding above; the caret goes to its end.
                    onTextEdited: {
                        card.model.codeInput = text
                        cursorPosition = text.length
                    }
                    onAccepted: card.model.bind()
                }
                ReferralButton {
                    id: bindButton
                    objectName: "referralBindButton"
                    prominent: true
                    text: qsTr("Bind code")
                    enabled: card.model.isBindEnabled
                    onClicked: card.model.bind()
                }
            }
            UiText {
                width: parent.width
                text: qsTr("Bind their referral code here. Once bound, it cannot be changed.")
                color: Theme.secondaryText
                font.pixelSize: 10
                wrapMode: Text.Wrap
            }
            UiText {
                objectName: "referralBindError"
                width: parent.width
                visible: text !== ""
                text: card.model.bindErrorText
                color: Theme.red
                font.pixelSize: 9
                wrapMode: Text.Wrap
            }
        }

        // The figures.
        Row {
            objectName: "referralStats"
            width: parent.width
            spacing: 7
            Repeater {
                model: card.model.stats
                ReferralStatTile {
                    required property var modelData
                    required property int index
                    objectName: "referralStat" + index
                    width: (column.width - 14) / 3
                    title: modelData.title
                    value: modelData.value
                }
            }
        }
    }
}
