#include "ui/UiTheme.h"

#include <QHash>

#include "app/AppSettings.h"
#include "app/AppTheme.h"
#include "app/Palette.h"

namespace corvane {

namespace {

// System symbol names used by the screens, and the ligature of our icon font standing for each.
const QHash<QString, QString>& iconTable() {
  static const QHash<QString, QString> table = {
      {QStringLiteral("house.fill"), QStringLiteral("home")},
      {QStringLiteral("creditcard.fill"), QStringLiteral("credit_card")},
      {QStringLiteral("gift.fill"), QStringLiteral("card_giftcard")},
      {QStringLiteral("person.fill"), QStringLiteral("person")},
      {QStringLiteral("gearshape"), QStringLiteral("settings")},
      {QStringLiteral("chevron.left"), QStringLiteral("chevron_left")},
      {QStringLiteral("chevron.right"), QStringLiteral("chevron_right")},
      {QStringLiteral("chevron.up.chevron.down"), QStringLiteral("unfold_more")},
      {QStringLiteral("xmark"), QStringLiteral("close")},
      {QStringLiteral("lock"), QStringLiteral("lock")},
      {QStringLiteral("lock.fill"), QStringLiteral("lock")},
      {QStringLiteral("checkmark.circle.fill"), QStringLiteral("check_circle")},
      {QStringLiteral("checkmark"), QStringLiteral("check")},
      {QStringLiteral("bolt.fill"), QStringLiteral("bolt")},
      {QStringLiteral("speedometer"), QStringLiteral("speed")},
      {QStringLiteral("globe"), QStringLiteral("public")},
      {QStringLiteral("arrow.clockwise"), QStringLiteral("refresh")},
      {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("warning")},
      {QStringLiteral("wifi"), QStringLiteral("wifi")},
      {QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("cell_tower")},
      {QStringLiteral("crown.fill"), QStringLiteral("workspace_premium")},
      {QStringLiteral("sparkles"), QStringLiteral("auto_awesome")},
      {QStringLiteral("location.fill"), QStringLiteral("near_me")},
      {QStringLiteral("network"), QStringLiteral("lan")},
      {QStringLiteral("stopwatch"), QStringLiteral("timer")},
      {QStringLiteral("leaf.fill"), QStringLiteral("eco")},
      {QStringLiteral("drop.triangle.fill"), QStringLiteral("water_drop")},
      {QStringLiteral("arrow.up.circle.fill"), QStringLiteral("arrow_circle_up")},
      {QStringLiteral("gift"), QStringLiteral("redeem")},
      {QStringLiteral("person.2"), QStringLiteral("group")},
      {QStringLiteral("doc.on.doc"), QStringLiteral("content_copy")},
      {QStringLiteral("square.and.arrow.up"), QStringLiteral("ios_share")},
      {QStringLiteral("checkmark.seal.fill"), QStringLiteral("verified")},
      {QStringLiteral("eye"), QStringLiteral("visibility")},
      {QStringLiteral("eye.slash"), QStringLiteral("visibility_off")},
      {QStringLiteral("arrow.down"), QStringLiteral("arrow_downward")},
      {QStringLiteral("person.crop.circle.fill"), QStringLiteral("account_circle")},
      {QStringLiteral("person.crop.circle.badge.plus"), QStringLiteral("person_add")},
      {QStringLiteral("person.crop.circle.badge.checkmark"), QStringLiteral("verified_user")},
      {QStringLiteral("person.fill.checkmark"), QStringLiteral("how_to_reg")},
      {QStringLiteral("person.text.rectangle.fill"), QStringLiteral("badge")},
      {QStringLiteral("eye.fill"), QStringLiteral("visibility")},
      {QStringLiteral("eye.slash.fill"), QStringLiteral("visibility_off")},
      {QStringLiteral("desktopcomputer"), QStringLiteral("desktop_windows")},
      {QStringLiteral("desktopcomputer.and.macbook"), QStringLiteral("devices")},
      {QStringLiteral("iphone.gen3.circle"), QStringLiteral("smartphone")},
      {QStringLiteral("iphone.gen3.circle.fill"), QStringLiteral("phone_iphone")},
      {QStringLiteral("exclamationmark.circle.fill"), QStringLiteral("error")},
      {QStringLiteral("info.circle"), QStringLiteral("info_outline")},
      {QStringLiteral("paperplane.fill"), QStringLiteral("send")},
      // Settings and support.
      {QStringLiteral("message"), QStringLiteral("chat_bubble_outline")},
      {QStringLiteral("key.fill"), QStringLiteral("vpn_key")},
      {QStringLiteral("checkmark.seal.fill"), QStringLiteral("verified")},
      {QStringLiteral("trash.fill"), QStringLiteral("delete")},
      {QStringLiteral("rectangle.portrait.and.arrow.right"), QStringLiteral("logout")},
      {QStringLiteral("camera.fill"), QStringLiteral("photo_camera")},
      {QStringLiteral("doc.text"), QStringLiteral("description")},
      {QStringLiteral("doc.on.doc"), QStringLiteral("content_copy")},
      {QStringLiteral("arrow.up.forward.square"), QStringLiteral("open_in_new")},
      {QStringLiteral("ladybug"), QStringLiteral("bug_report")},
      {QStringLiteral("iphone"), QStringLiteral("smartphone")},
      {QStringLiteral("app.badge"), QStringLiteral("android")},
      {QStringLiteral("laptopcomputer"), QStringLiteral("laptop_windows")},
      {QStringLiteral("wifi.exclamationmark"), QStringLiteral("wifi_off")},
      {QStringLiteral("iphone.and.arrow.forward"), QStringLiteral("phonelink")},
      {QStringLiteral("person.2"), QStringLiteral("group")},
  };
  return table;
}

}  // namespace

UiTheme::UiTheme(QObject* parent) : QObject(parent) {}

UiTheme::UiTheme(const AppSettings& settings, QObject* parent)
    : QObject(parent), language_(settings.language()) {
  connect(&settings, &AppSettings::changed, this,
          [this, &settings] { setLanguage(settings.language()); });
}

UiTheme::~UiTheme() = default;

void UiTheme::setLanguage(AppLanguage language) {
  if (language == language_) return;
  const QString family = fontFamily();
  const QString monospaceFamily = monospaceFontFamily();
  language_ = language;
  if (fontFamily() != family || monospaceFontFamily() != monospaceFamily) {
    emit fontFamilyChanged();
  }
}

QString UiTheme::fontFamily(AppLanguage language) {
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

QString UiTheme::fontFamilyFor(const QString& languageCode) const {
  return fontFamily(appLanguageFromCode(languageCode).value_or(AppLanguage::english));
}

QColor UiTheme::green() const { return paletteGreen(); }
QColor UiTheme::ink() const { return paletteInk(); }
QColor UiTheme::red() const { return paletteRed(); }
QColor UiTheme::deepRed() const { return paletteDeepRed(); }
QColor UiTheme::slate() const { return paletteSlate(); }

namespace {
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
QColor UiTheme::tertiaryText() const { return QColor(60, 60, 67, 76); }
QColor UiTheme::divider() const { return theme().divider; }
QString UiTheme::logoAssetName() const { return theme().logoAssetName; }

QString UiTheme::asset(const QString& name) const {
  return QStringLiteral("qrc:/corvane/ui/") + name + QStringLiteral(".svg");
}

QString UiTheme::icon(const QString& systemName) const {
  return iconTable().value(systemName, QStringLiteral("help_outline"));
}

}  // namespace corvane
