import QtQuick
import QtQuick.Templates as T
import Corvane 1.0

// The scroll bar of a Flickable shown in the first frame (the consent sheet): drawn here on the
// templates alone, so that the start of the app loads no Controls style. It looks and behaves as
// the Basic style's bar: a 6 px rounded handle in the Basic style's colours, at 75 % opacity
// while shown, fading out after a pause once scrolling stops (always shown with AlwaysOn).
//
//   Flickable { T.ScrollBar.vertical: PopoverScrollBar { policy: T.ScrollBar.AlwaysOn } }
T.ScrollBar {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 2
    visible: policy !== T.ScrollBar.AlwaysOff
    minimumSize: orientation === Qt.Horizontal ? height / width : width / height

    contentItem: Rectangle {
        implicitWidth: control.interactive ? 6 : 2
        implicitHeight: control.interactive ? 6 : 2
        radius: width / 2
        color: control.pressed ? Theme.scrollBarPressed : Theme.scrollBar
        opacity: 0

        states: State {
            name: "shown"
            when: control.policy === T.ScrollBar.AlwaysOn || (control.active && control.size < 1)
            PropertyChanges { control.contentItem.opacity: 0.75 }
        }
        transitions: Transition {
            from: "shown"
            SequentialAnimation {
                PauseAnimation { duration: 450 }
                NumberAnimation { target: control.contentItem; property: "opacity"; to: 0; duration: 200 }
            }
        }
    }
}
