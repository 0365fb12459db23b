import QtQuick
import Corvane 1.0

// Text in the theme's font family, always as plain text (backend names, error texts and codes
// never render markup), in the primary text colour at the body size unless told otherwise. A
// screen reader reads it as static text.
Text {
    id: uiText
    textFormat: Text.PlainText
    color: Theme.primaryText
    font.family: Theme.fontFamily
    font.pixelSize: Theme.body

    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.ignored: Modality.hides(uiText)
}
