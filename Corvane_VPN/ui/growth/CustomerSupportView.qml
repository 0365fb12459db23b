import QtQuick
import QtQuick.Controls.Basic
import Corvane 1.0
import Corvane.Controls

// The customer-support request, shown as a sheet by the support screen: a ticket of category
// "support". "Done" closes the sheet; a running request still completes.
PopoverPage {
    id: page
    objectName: "customerSupportPage"
    showsBackBar: false
    readonly property var model: GrowthScreens.createCustomerSupport(page)

    Rectangle {
        anchors.fill: parent
        color: Theme.windowBackground
    }
    Column {
        id: content
        x: 28
        y: 28
        width: parent.width - 56
        height: parent.height - 56
        spacing: 20

        Item {
            width: parent.width
            height: heading.implicitHeight
            Column {
                id: heading
                width: parent.width - done.width - 8
                spacing: 5
                UiText {
                    objectName: "customerSupportTitle"
                    width: parent.width
                    text: qsTr("Customer Support")
                    font.pixelSize: Theme.title2
                    font.weight: Font.Bold
                    wrapMode: Text.Wrap
                }
                UiText {
                    width: parent.width
                    text: qsTr("Describe your issue. Support will review it and reply by email.")
                    font.pixelSize: Theme.subheadline
                    color: Theme.secondaryText
                    wrapMode: Text.Wrap
                }
            }
            TextButton {
                id: done
                objectName: "customerSupportDone"
                anchors.right: parent.right
                width: implicitWidth + 8
                height: 24
                text: qsTr("Done")
                fontSize: Theme.body
                onClicked: page.dismiss()
            }
        }

        Flickable {
            id: scroll
            objectName: "customerSupportScroll"
            width: parent.width
            height: parent.height - heading.implicitHeight - parent.spacing
            contentHeight: form.implicitHeight + 4
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            SupportTicketForm {
                id: form
                x: 2
                y: 2
                width: scroll.width - 4
                model: page.model
                scroller: scroll
                compact: false
                placeholder: qsTr("Describe your issue")
                // The popover is short: the editor gives up height so that the submit button
                // stays in view.
                editorHeight: Math.max(96, Math.min(210, scroll.height - 4 - form.heightWithoutEditor))
            }
        }
    }
}
