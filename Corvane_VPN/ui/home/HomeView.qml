import QtQuick
import Corvane 1.0
import Corvane.Controls

// The Home tab. Its screen is built once the home and region-picker models are exposed (tests of
// other screens may load the root view without them).
Item {
    id: view
    // Whether nothing covers the screen (no sheet); its animations run only then, and only while
    // the popover is shown.
    property bool popoverVisible: true

    Loader {
        objectName: "homeScreenLoader"
        anchors.fill: parent
        // A singleton without its object reads as null or as its type, which has no methods.
        active: {
            try {
                return typeof HomeModel.connectTapped === "function"
                        && typeof RegionPickerModel.routeTapped === "function"
            } catch (error) {
                return false
            }
        }
        source: "HomeScreen.qml"
        onLoaded: item.popoverVisible = Qt.binding(function() { return view.popoverVisible })
    }
}
