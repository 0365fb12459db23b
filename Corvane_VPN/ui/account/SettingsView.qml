import QtQuick
import Corvane 1.0
import Corvane.Controls

// The settings screen, with its own navigation stack. The root view loads it each time the
// settings button is clicked and destroys it when `close()` is emitted, which the root page's back
// button does (it closes the whole screen, whatever is pushed).
PopoverStack {
    id: settings
    signal close()

    initialItem: Component {
        PopoverPage {
            objectName: "settingsRootPage"
            backAction: () => settings.close()
        }
    }
}
