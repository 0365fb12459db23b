pragma ComponentBehavior: Bound

import QtQuick
import Corvane 1.0
import Corvane.Controls

// The activity section: the total card, then the rewards page by page in one column that keeps
// its place while "Load more" appends the next page. Header, rows and button are children of one
// column in this order, so a screen reader and Tab meet them as the eye does.
Flickable {
    id: list
    property var referral: null
    readonly property real rowWidth: width - 24
    // The reward rows now shown.
    readonly property int count: rows.count

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    contentWidth: width
    contentHeight: column.implicitHeight + 12

    Column {
        id: column
        x: 12
        width: list.rowWidth

        Column {
            width: parent.width
            bottomPadding: list.referral && list.referral.hasOverview ? 9 : 0
            Rectangle {
                objectName: "referralTotalCard"
                width: parent.width
                visible: list.referral && list.referral.hasOverview
                // Sized by whether there is a total, not by `visible`, which is also false while
                // the whole list is hidden: a header that grew as the list showed again would
                // leave the list scrolled past it.
                implicitHeight: list.referral && list.referral.hasOverview
                                ? totalRow.implicitHeight + 22 : 0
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

        // The history card: the rows on the theme's surface.
        Rectangle {
            width: parent.width
            height: rowColumn.implicitHeight
            visible: rows.count > 0
            radius: 8
            color: Theme.surface
            Column {
                id: rowColumn
                width: parent.width
                Repeater {
                    id: rows
                    model: list.referral ? list.referral.history : null
                    delegate: ReferralHistoryRow {
                        width: list.rowWidth
                    }
                }
            }
        }

        Column {
            width: parent.width
            topPadding: rows.count > 0 ? 9 : 0
            ReferralButton {
                objectName: "referralLoadMoreButton"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: rows.count > 0 && list.referral && list.referral.hasMoreHistory
                enabled: list.referral && !list.referral.isLoadingHistory
                text: qsTr("Load more")
                onClicked: list.referral.loadMore()
            }
            Item {
                width: parent.width
                height: 100
                visible: rows.count === 0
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
    }
}
