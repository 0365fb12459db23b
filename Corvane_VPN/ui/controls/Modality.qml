pragma Singleton
import QtQuick
import Corvane 1.0

// Which layer of the popover a screen reader may reach: the screens, a sheet over them, or an
// alert over both. Accessible elements under the top layer are not reported: each control sets
// `Accessible.ignored: Modality.hides(<its id>)`, so a screen reader stays inside the modal.
QtObject {
    // Sheets now open; PopoverSheet counts itself.
    property int openSheets: 0
    // 0: the screens; 1: a sheet; 2: an alert.
    readonly property int topLayer: Alerts && Alerts.isPresenting ? 2 : (openSheets > 0 ? 1 : 0)

    // Whether `item` lies under the top layer. A modal's content declares its layer as
    // `modalLayer`; everything else belongs to the screens.
    function hides(item) {
        if (topLayer === 0) return false
        for (let node = item; node; node = node.parent) {
            if (node.modalLayer !== undefined) return node.modalLayer < topLayer
        }
        return true
    }
}
