/*
 * Supplies the screens with fonts, colours and symbols. The fonts depend on the language, which
 * can follow the application's settings and is announced only when a family really changes. The
 * colours come from the palette and one shared standard theme, apart from two fixed label colours.
 * A symbol name is looked up in one table, which yields either a ligature of the icon font or the
 * name of a drawing, and asset() turns a drawing's name into its address.
 */
#include "ui/UiTheme.h"

#include <QHash>
#include <utility>

#include "app/AppSettings.h"
#include "app/AppTheme.h"
#include "app/Palette.h"

namespace corvane {

namespace {

// How a system symbol is drawn: by a ligature of our icon font, or, where the font has no glyph
// of the symbol's fill (a ".fill" name is solid, any other name an outline), by one of our
// drawings in the font's 24-unit box.
struct SymbolDrawing {
  // Each row of the table sets exactly one of the two fields and leaves the other null. icon() and
  // iconArtwork() rely on this to tell the two kinds apart.
  const char* ligature;
  const char* artwork = nullptr;
};

// System symbol names used by the screens, and how each is drawn.
const QHash<QString, SymbolDrawing>& symbolTable() {
  // Built on first use and then kept, so iterators into it stay valid for the lookups below.
  static const QHash<QString, SymbolDrawing> table = [] {
    // Outline and solid forms are separate rows: "lock" gives "lock_outline" and "lock.fill" gives
    // "lock". A name must appear only once, since a second row would silently replace the first on
    // insertion. The hash copies just the pointers, which is enough because string literals live
    // as long as the program.
    constexpr std::pair<const char*, SymbolDrawing> rows[] = {
        {"house.fill", {"home"}},
        {"creditcard.fill", {nullptr, "SymbolCreditCardFill"}},
        {"gift.fill", {nullptr, "SymbolGiftFill"}},
        {"person.fill", {"person"}},
        {"gearshape", {nullptr, "SymbolGearshape"}},
        {"chevron.left", {"chevron_left"}},
        {"chevron.right", {"chevron_right"}},
        {"chevron.up.chevron.down", {"unfold_more"}},
        {"xmark", {"close"}},
        {"lock", {"lock_outline"}},
        {"lock.fill", {"lock"}},
        {"checkmark.circle.fill", {"check_circle"}},
        {"checkmark", {"check"}},
        {"bolt.fill", {"bolt"}},
        {"speedometer", {"speed"}},
        {"globe", {"language"}},
        {"arrow.clockwise", {"refresh"}},
        {"exclamationmark.triangle.fill", {"warning"}},
        {"wifi", {"wifi"}},
        {"antenna.radiowaves.left.and.right", {"cell_tower"}},
        {"crown.fill", {"workspace_premium"}},
        {"sparkles", {"auto_awesome"}},
        {"location.fill", {"near_me"}},
        {"network", {"lan"}},
        {"stopwatch", {"timer"}},
        {"leaf.fill", {"eco"}},
        {"drop.triangle.fill", {"water_drop"}},
        {"arrow.up.circle.fill", {"arrow_circle_up"}},
        {"gift", {"redeem"}},
        {"person.2", {"people_outline"}},
        {"doc.on.doc", {"content_copy"}},
        {"square.and.arrow.up", {"ios_share"}},
        {"checkmark.seal.fill", {"verified"}},
        {"eye", {"visibility"}},
        {"eye.slash", {"visibility_off"}},
        {"arrow.down", {"arrow_downward"}},
        {"person.crop.circle.fill", {"account_circle"}},
        {"person.crop.circle.badge.plus", {"person_add"}},
        {"person.crop.circle.badge.checkmark", {"verified_user"}},
        {"person.fill.checkmark", {"how_to_reg"}},
        {"person.text.rectangle.fill", {"badge"}},
        {"eye.fill", {"visibility"}},
        {"eye.slash.fill", {"visibility_off"}},
        {"desktopcomputer", {"desktop_windows"}},
        {"desktopcomputer.and.macbook", {"devices"}},
        {"iphone.gen3.circle", {"smartphone"}},
        {"iphone.gen3.circle.fill", {"phone_iphone"}},
        {"exclamationmark.circle.fill", {"error"}},
        {"info.circle", {"info_outline"}},
        {"paperplane.fill", {"send"}},
        {"message", {"chat_bubble_outline"}},
        {"key.fill", {"vpn_key"}},
        {"trash.fill", {"delete"}},
        {"rectangle.portrait.and.arrow.right", {"logout"}},
        {"camera.fill", {"photo_camera"}},
        {"doc.text", {nullptr, "SymbolDocText"}},
        {"arrow.up.forward.square", {"open_in_new"}},
        {"ladybug", {"bug_report"}},
        {"iphone", {"smartphone"}},
        {"app.badge", {"android"}},
        {"laptopcomputer", {"laptop_windows"}},
        {"wifi.exclamationmark", {"wifi_off"}},
        {"iphone.and.arrow.forward", {"phonelink"}},
    };
    QHash<QString, SymbolDrawing> byName;
    for (const auto& [name, drawing] : rows) byName.insert(QLatin1String(name), drawing);
    return byName;
  }();
  return table;
}

}  // namespace

// Follows no settings: the language changes only through setLanguage().
UiTheme::UiTheme(QObject* parent) : QObject(parent) {}

// Takes the current language without a signal, then follows the settings. The connection ends when
// either object is destroyed, so the captured reference is not used after the settings are gone.
UiTheme::UiTheme(const AppSettings& settings, QObject* parent)
    : QObject(parent), language_(settings.language()) {
  connect(&settings, &AppSettings::changed, this,
          [this, &settings] { setLanguage(settings.language()); });
}

UiTheme::~UiTheme() = default;

void UiTheme::setLanguage(AppLanguage language) {
  if (language == language_) return;
  // The old families have to be read before language_ changes. From English to German both stay
  // the same and nothing is emitted; from English to Japanese only the proportional family
  // changes, and the one signal stands for both.
  const QString family = fontFamily();
  const QString monospaceFamily = monospaceFontFamily();
  language_ = language;
  if (fontFamily() != family || monospaceFontFamily() != monospaceFamily) {
    emit fontFamilyChanged();
  }
}

QString UiTheme::fontFamily(AppLanguage language) {
  // There is no default case, so a compiler that warns about unhandled enumerators points here
  // when a language is added. Until it gets a case, such a language uses the plain Noto Sans
  // below.
  switch (language) {
    case AppLanguage::traditionalChinese:
      return QStringLiteral("Noto Sans CJK TC");
    case AppLanguage::japanese:
      return QStringLiteral("Noto Sans CJK JP");
    case AppLanguage::korean:
      return QStringLiteral("Noto Sans CJK KR");
    case AppLanguage::english:
    case AppLanguage::spanish:
    case AppLanguage::portuguese:
    case AppLanguage::german:
      break;
  }
  return QStringLiteral("Noto Sans");
}

// From the CJK families, which the setup installs: their Latin letters and digits are fixed-width
// and the same in every regional face.
QString UiTheme::monospaceFontFamily(AppLanguage language) {
  // Only Traditional Chinese and Korean have a face of their own; Japanese shares the JP one with
  // the languages in Latin script.
  switch (language) {
    case AppLanguage::traditionalChinese:
      return QStringLiteral("Noto Sans Mono CJK TC");
    case AppLanguage::korean:
      return QStringLiteral("Noto Sans Mono CJK KR");
    case AppLanguage::english:
    case AppLanguage::japanese:
    case AppLanguage::spanish:
    case AppLanguage::portuguese:
    case AppLanguage::german:
      break;
  }
  return QStringLiteral("Noto Sans Mono CJK JP");
}

// Independent of the current language, so a text can be set in the font of another one. A code
// that is not recognised counts as English and gives "Noto Sans".
QString UiTheme::fontFamilyFor(const QString& languageCode) const {
  return fontFamily(appLanguageFromCode(languageCode).value_or(AppLanguage::english));
}

QColor UiTheme::green() const { return paletteGreen(); }
QColor UiTheme::ink() const { return paletteInk(); }
QColor UiTheme::red() const { return paletteRed(); }
QColor UiTheme::deepRed() const { return paletteDeepRed(); }
QColor UiTheme::slate() const { return paletteSlate(); }

namespace {
// The standard theme is made at the first call and shared by every UiTheme, so its colours do not
// vary with the language or the settings.
const AppTheme& theme() {
  static const AppTheme standard = AppTheme::standard();
  return standard;
}
}  // namespace

QColor UiTheme::background() const { return theme().background; }
QColor UiTheme::surface() const { return theme().surface; }
QColor UiTheme::selectionSurface() const { return theme().selectionSurface; }
QColor UiTheme::primaryText() const { return theme().primaryText; }
// The popover always uses the light appearance, whatever the desktop's, so the secondary and
// tertiary label colours are the light ones.
QColor UiTheme::secondaryText() const { return QColor(60, 60, 67, 153); }
// The last number is the opacity out of 255: 76 is about 30 percent, against 60 percent for the
// 153 above. Both colours therefore blend with whatever surface lies behind the text.
QColor UiTheme::tertiaryText() const { return QColor(60, 60, 67, 76); }
QColor UiTheme::divider() const { return theme().divider; }
QString UiTheme::logoAssetName() const { return theme().logoAssetName; }

// "SymbolGearshape" becomes qrc:/corvane/ui/SymbolGearshape.svg. The name is given without its
// extension, and nothing here checks that such a file exists.
QString UiTheme::asset(const QString& name) const {
  return QStringLiteral("qrc:/corvane/ui/") + name + QStringLiteral(".svg");
}

// An unknown name gives the "help_outline" ligature, so a missing row shows up as a visible icon.
// A symbol that has a drawing instead gives an empty string, because its ligature is null:
// "gearshape" is empty here and "SymbolGearshape" in iconArtwork().
QString UiTheme::icon(const QString& systemName) const {
  const auto found = symbolTable().constFind(systemName);
  if (found == symbolTable().cend()) return QStringLiteral("help_outline");
  return QLatin1String(found->ligature);
}

// Empty both for an unknown name and for a symbol drawn by the font. A result that is not empty
// therefore means the drawing is to be used, and otherwise icon() has the answer.
QString UiTheme::iconArtwork(const QString& systemName) const {
  const auto found = symbolTable().constFind(systemName);
  if (found == symbolTable().cend()) return {};
  return QLatin1String(found->artwork);
}

}  // namespace corvane
