import QtQuick
import QtQuick.Controls.Basic
import Corvane 1.0
import Corvane.Controls

// The support screen, pushed from Settings: three troubleshooting answers and the bug report, the
// download sources, and the customer-support form as a sheet. It sends nothing itself.
PopoverPage {
    id: page
    objectName: "supportPage"
    readonly property var model: GrowthScreens.createSupport(page)

    Component {
        id: reportBugPage
        ReportBugView {}
    }
    PopoverSheet {
        id: customerSupportSheet
        objectName: "customerSupportSheet"
        closable: true
        content: Component { CustomerSupportView {} }
    }

    Flickable {
        id: list
        objectName: "supportList"
        anchors.fill: parent
        contentHeight: sections.implicitHeight + 20
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: sections
            x: 12
            y: 6
            width: list.width - 24
            spacing: 12

            UiText {
                objectName: "supportTitle"
                text: qsTr("Support")
                font.pixelSize: Theme.headline
                font.weight: Font.Bold
            }

            ListSection {
                objectName: "troubleshootingSection"
                width: parent.width
                title: qsTr("Troubleshooting")
                Repeater {
                    model: page.model.answers
                    Item {
                        id: answer
                        required property var modelData
                        required property int index
                        objectName: "answerRow" + index
                        width: parent.width
                        height: answerColumn.implicitHeight + 16
                        Icon {
                            x: 10
                            y: 8
                            width: 24
                            symbol: answer.modelData.systemImage
                            size: 13
                            weight: Font.DemiBold
                            color: Theme.green
                        }
                        Column {
                            id: answerColumn
                            x: 10 + 24 + 12
                            y: 8
                            width: parent.width - x - 10
                            spacing: 5
                            UiText {
                                width: parent.width
                                text: answer.modelData.title
                                font.pixelSize: Theme.body
                                font.weight: Font.DemiBold
                                wrapMode: Text.Wrap
                            }
                            UiText {
                                width: parent.width
                                text: answer.modelData.answer
                                font.pixelSize: Theme.subheadline
                                color: Theme.secondaryText
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
                SettingsActionRow {
                    objectName: "reportBugRow"
                    width: sections.width
                    title: qsTr("Report bug")
                    symbol: "ladybug"
                    onClicked: page.stack.pushPage(reportBugPage)
                }
            }

            ListSection {
                objectName: "downloadSection"
                width: parent.width
                title: qsTr("Download Source")
                Repeater {
                    model: page.model.downloads
                    LinkRow {
                        required property var modelData
                        objectName: "downloadRow_" + modelData.systemImage
                        width: parent.width
                        title: modelData.title
                        detail: modelData.detail
                        symbol: modelData.systemImage
                        url: modelData.url
                        onActivated: target => page.model.openLink(target)
                    }
                }
            }

            ListSection {
                objectName: "customerSupportSection"
                width: parent.width
                title: qsTr("Customer Support")
                SettingsActionRow {
                    objectName: "chatWithSupportRow"
                    width: sections.width
                    title: qsTr("Chat with support")
                    symbol: "message"
                    onClicked: customerSupportSheet.present()
                }
            }
        }
    }
}
