import QtQuick
import Corvane 1.0
import Corvane.Controls

// The activity section: the total card, then the rewards page by page in one list that keeps
// its place while "Load more" appends the next page.
ListView {
    id: list
    property var referral: null

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    leftMargin: 12
    rightMargin: 12
    bottomMargin: 12
    readonly property real rowWidth: width - 24

    model: list.referral ? list.referral.history : null

    // ListView builds its header, rows and footer in contexts of its own (in Qt 6.4 a bound
    // document's components cannot be built there), so their references to `list` resolve through
    // this document's context at run time, which qmllint does not follow.
    // qmllint disable unqualified
    header: Column {
        width: list.rowWidth
        bottomPadding: list.referral && list.referral.hasOverview ? 9 : 0
        Rectangle {
            objectName: "referralTotalCard"
            width: parent.width
            visible: list.referral && list.referral.hasOverview
            // Sized by whether there is a total, not by `visible`, which is also false while the
            // whole list is hidden: a header that grew as the list showed again would leave the
            // list scrolled past it.
            implicitHeight: list.referral && list.referral.hasOverview ? totalRow.implicitHeight + 22
                                                                       : 0
            height: implicitHeight
            radius: 8
            color: Theme.surface
            Item {
                id: totalRow
                x: 11
                y: 11
                width: parent.width - 22
                implicitHeight: Math.max(totalTitle.implicitHeight, totalValue.implicitHeight)
                UiText {
                    id: totalTitle
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("TOTAL REWARDS")
                    font.pixelSize: Theme.caption
                    font.weight: Font.Bold
                }
                UiText {
                    id: totalValue
                    objectName: "referralTotalText"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: list.referral ? list.referral.totalRewardsText : ""
                    color: Theme.green
                    font.pixelSize: Theme.headline
                    font.weight: Font.Bold
                }
            }
        }
    }

    delegate: ReferralHistoryRow {
        width: list.rowWidth
    }
    // qmllint enable unqualified

    // The history card's surface behind the rows.
    Rectangle {
        parent: list.contentItem
        z: -1
        x: 0
        y: list.headerItem ? list.headerItem.y + list.headerItem.height : 0
        width: list.rowWidth
        height: list.count > 0 && list.footerItem ? list.footerItem.y - y : 0
        radius: 8
        color: Theme.surface
        visible: list.count > 0
    }

    // qmllint disable unqualified
    footer: Column {
        width: list.rowWidth
        topPadding: list.count > 0 ? 9 : 0
        ReferralButton {
            objectName: "referralLoadMoreButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: list.count > 0 && list.referral && list.referral.hasMoreHistory
            enabled: list.referral && !list.referral.isLoadingHistory
            text: qsTr("Load more")
            onClicked: list.referral.loadMore()
        }
        Item {
            width: parent.width
            height: 100
            visible: list.count === 0
            BusyDots {
                objectName: "referralHistorySpinner"
                anchors.centerIn: parent
                visible: list.referral && list.referral.isLoadingHistory
            }
            UiText {
                objectName: "referralNoRewards"
                anchors.centerIn: parent
                visible: list.referral && !list.referral.isLoadingHistory
                text: qsTr("No rewards yet")
                color: Theme.secondaryText
                font.pixelSize: Theme.subheadline
                font.weight: Font.DemiBold
            }
        }
    }
    // qmllint enable unqualified
}
