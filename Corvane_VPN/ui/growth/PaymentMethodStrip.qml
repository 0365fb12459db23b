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
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 5
            Row {
                width: 35
                spacing: 2
                AssetImage { objectName: "PaymentVisa"; name: "PaymentVisa"; width: 17; height: 16 }
                AssetImage { objectName: "PaymentMastercard"; name: "PaymentMastercard"; width: 15; height: 16 }
            }
            AssetImage { objectName: "PaymentApplePay"; name: "PaymentApplePay"; width: 25; height: 16 }
            AssetImage { objectName: "PaymentGooglePay"; name: "PaymentGooglePay"; width: 25; height: 16 }
            Text {
                width: 31
                height: 16
                text: "amazon"
                textFormat: Text.PlainText
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 8
                font.weight: Font.Black
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 6
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            AssetImage { objectName: "PaymentCashApp"; name: "PaymentCashApp"; width: 17; height: 16 }
            AssetImage { objectName: "PaymentStripe"; name: "PaymentStripe"; width: 17; height: 16 }
            AssetImage { objectName: "PaymentAlipay"; name: "PaymentAlipay"; width: 17; height: 16 }
            AssetImage { objectName: "PaymentWeChat"; name: "PaymentWeChat"; width: 17; height: 16 }
            AssetImage { objectName: "PaymentCrypto"; name: "PaymentCrypto"; width: 17; height: 16 }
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
