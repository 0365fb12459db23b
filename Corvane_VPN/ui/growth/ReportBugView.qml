import QtQuick
import QtQuick.Controls.Basic
import Corvane 1.0
import Corvane.Controls

// The bug report, pushed from the support screen: a ticket of category "bug" with the redacted
// diagnostics log.
PopoverPage {
    id: page
    objectName: "reportBugPage"
    readonly property var model: GrowthScreens.createReportBug(page)

    Flickable {
        id: scroll
        objectName: "reportBugScroll"
        anchors.fill: parent
        contentHeight: card.height + 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Card {
            id: card
            x: 12
            width: scroll.width - 24
            padding: 12
            spacing: 10
            color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b,
                           Theme.surface.a * 0.45)
            UiText {
                objectName: "reportBugTitle"
                text: qsTr("Report Bug")
                font.pixelSize: 18
                font.weight: Font.Bold
            }
            SupportTicketForm {
                width: parent.width
                model: page.model
                compact: true
                placeholder: qsTr("Describe what happened")
            }
        }
    }
}
