import QtQuick
import Corvane 1.0
import Corvane.Controls

// The payment methods as neutral badges with the caption "click for multiple payment methods".
// The whole strip, gaps included, is one button.
PlainButton {
    id: strip

    implicitHeight: column.implicitHeight + 8
    text: caption.text

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: Qt.rgba(1, 1, 1, 0.1)
    }

    Column {
        id: column
        y: 4
        width: strip.width
        spacing: 3
        // Each badge at its own size (text 8 px and up, one unit of its artwork to a pixel), in
        // two centred rows: one row would need more than the strip's width.
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 5
            AssetImage { objectName: "PaymentVisa"; name: "PaymentVisa" }
            AssetImage { objectName: "PaymentMastercard"; name: "PaymentMastercard" }
            AssetImage { objectName: "PaymentApplePay"; name: "PaymentApplePay" }
            AssetImage { objectName: "PaymentGooglePay"; name: "PaymentGooglePay" }
            Text {
                height: 16
                text: "amazon"
                textFormat: Text.PlainText
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 9
                font.weight: Font.Black
                verticalAlignment: Text.AlignVCenter
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 5
            AssetImage { objectName: "PaymentCashApp"; name: "PaymentCashApp" }
            AssetImage { objectName: "PaymentStripe"; name: "PaymentStripe" }
            AssetImage { objectName: "PaymentAlipay"; name: "PaymentAlipay" }
            AssetImage { objectName: "PaymentWeChat"; name: "PaymentWeChat" }
            AssetImage { objectName: "PaymentCrypto"; name: "PaymentCrypto" }
        }
        UiText {
            id: caption
            objectName: "paymentStripCaption"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("click for multiple payment methods")
            color: Theme.secondaryText
            font.pixelSize: 8
            font.weight: Font.DemiBold
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.round(8 * 0.7)
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }
}
