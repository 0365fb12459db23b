import QtQuick
import Corvane 1.0

// The selected row's background in the region picker: green fading from 0.18 to 0.07 opacity,
// leading to trailing. Its own rectangle, shown or hidden: a rectangle that switches its gradient
// on is not drawn with it when it starts out selected.
Rectangle {
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0.0; color: Qt.rgba(Theme.green.r, Theme.green.g, Theme.green.b, 0.18) }
        GradientStop { position: 1.0; color: Qt.rgba(Theme.green.r, Theme.green.g, Theme.green.b, 0.07) }
    }
}
