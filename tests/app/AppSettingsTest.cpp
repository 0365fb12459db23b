/*
 * Checks how the application's settings object ties together the stored language code, the
 * process-wide language that `localized` reads, and the theme and colours offered to QML. Each
 * test opens a preferences file in its own temporary directory, builds the settings on it, and
 * compares the object, the store and the signals after each step. The current language and the
 * application palette outlive a single test, so they have to be put back. Several tests are
 * sequences in which signal counts and stored values carry over from one step to the next.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "app/AppSettings.h"
#include "l10n/Localization.h"
#include "app/Palette.h"
#include "support/Preferences.h"

namespace corvane {
namespace {

using namespace Qt::StringLiterals;

const QString kKey = QString::fromLatin1(kAppLanguagePreferenceKey);

// The current language belongs to the process, not to a settings object, so it is reset on both
// sides of a test. GoogleTest builds a new fixture for each test, which gives each one an empty
// directory.
class AppSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { resetCurrentAppLanguageForTesting(); }
  void TearDown() override { resetCurrentAppLanguageForTesting(); }

  QString path() const { return dir_.filePath(u"Corvane.conf"_s); }

  // A file that cannot be opened reads as empty, the same as a file without content.
  QByteArray fileBytes() const {
    QFile file(path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir dir_;
};

TEST_F(AppSettingsTest, ConstructorAdoptsTheStoredLanguageAndWritesNothing) {
  struct Case {
    const char* name;
    std::optional<QString> stored;
    AppLanguage expected;
  };
  const Case cases[] = {
      {"Japanese", u"ja"_s, AppLanguage::japanese},
      {"Traditional Chinese", u"zh-Hant"_s, AppLanguage::traditionalChinese},
      {"nothing stored", std::nullopt, AppLanguage::english},
      {"unknown code", u"fr"_s, AppLanguage::english},
      {"wrong case", u"DE"_s, AppLanguage::english},
  };
  for (const Case& c : cases) {
    // The cases share one directory and one process: without these two resets "nothing stored"
    // would still find the `zh-Hant` of the case before.
    resetCurrentAppLanguageForTesting();
    QFile::remove(path());
    {
      Preferences seed(path());
      // An unrelated key, so that the case without a stored language also has written something to
      // compare.
      seed.setString(u"Corvane.other"_s, u"x"_s);
      if (c.stored) {
        seed.setString(kKey, *c.stored);
      }
    }
    const QByteArray before = fileBytes();

    Preferences preferences(path());
    AppSettings settings(preferences);
    QSignalSpy changed(&settings, &AppSettings::changed);
    // Forces out a write the constructor may have left pending; otherwise the byte comparison
    // below could miss it.
    preferences.sync();

    EXPECT_EQ(settings.language(), c.expected) << c.name;
    EXPECT_EQ(currentAppLanguage(), c.expected) << c.name;
    // An unknown code falls back to English only in memory: `fr` stays in the store as it was.
    EXPECT_EQ(preferences.stringValue(kKey), c.stored) << c.name;
    EXPECT_EQ(fileBytes(), before) << c.name;
    EXPECT_EQ(changed.count(), 0) << c.name;
  }
}

TEST_F(AppSettingsTest, ConstructorReplacesALanguageSetBeforeIt) {
  Preferences preferences(path());
  preferences.setString(kKey, u"ko"_s);
  // German is set first so that the Korean result can only come from the constructor applying the
  // stored code.
  setCurrentAppLanguage(AppLanguage::german);
  AppSettings settings(preferences);
  EXPECT_EQ(currentAppLanguage(), AppLanguage::korean);
  EXPECT_EQ(localized(u"Settings"_s), u"설정"_s);
}

TEST_F(AppSettingsTest, EachRealChangeSwitchesLookupsStoresTheCodeAndAnnouncesOnce) {
  Preferences preferences(path());
  AppSettings settings(preferences);
  QSignalSpy changed(&settings, &AppSettings::changed);

  // What an observer sees when the announcement arrives.
  std::optional<QString> storedAtSignal;
  QString lookupAtSignal;
  // The lambda runs inside `setLanguage`, on the same thread, so it records whether the store and
  // the lookups have already switched when the signal goes out. Checks after the call could not
  // tell that order.
  QObject::connect(&settings, &AppSettings::changed, [&] {
    storedAtSignal = preferences.stringValue(kKey);
    lookupAtSignal = localized(u"Settings"_s);
  });

  settings.setLanguage(AppLanguage::german);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(settings.language(), AppLanguage::german);
  EXPECT_EQ(currentAppLanguage(), AppLanguage::german);
  EXPECT_EQ(preferences.stringValue(kKey), u"de"_s);
  EXPECT_EQ(storedAtSignal, u"de"_s);
  EXPECT_EQ(lookupAtSignal, u"Einstellungen"_s);
  EXPECT_EQ(localized(u"Disconnected"_s), u"Getrennt"_s);

  // An equal value writes nothing: a key removed behind its back stays removed.
  preferences.remove(kKey);
  settings.setLanguage(AppLanguage::german);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(preferences.stringValue(kKey), std::nullopt);

  settings.setLanguage(AppLanguage::traditionalChinese);
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(preferences.stringValue(kKey), u"zh-Hant"_s);

  // English is stored as an explicit `en`, although it is also the result when nothing is stored.
  settings.setLanguage(AppLanguage::english);
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(preferences.stringValue(kKey), u"en"_s);
  EXPECT_EQ(localized(u"Settings"_s), u"Settings"_s);

  // The choice survives a relaunch.
  settings.setLanguage(AppLanguage::portuguese);
  preferences.sync();
  // Clears the process-wide language, so that Portuguese can only come back through the file. The
  // sync before it puts the code there for the second `Preferences` object.
  resetCurrentAppLanguageForTesting();
  Preferences reopened(path());
  AppSettings relaunched(reopened);
  EXPECT_EQ(relaunched.language(), AppLanguage::portuguese);
  EXPECT_EQ(localized(u"Settings"_s), u"Configurações"_s);
}

TEST_F(AppSettingsTest, QmlWritesTheLanguageByCodeAndUnknownCodesChangeNothing) {
  Preferences preferences(path());
  AppSettings settings(preferences);
  QSignalSpy changed(&settings, &AppSettings::changed);

  struct Case {
    QString written;
    QString expected;
    int announcements;
  };
  // The rows depend on their order, and the last column is the running total of signals. The first
  // `ko` makes it 1; `fr`, `KO` and the repeated `ko` leave it there; `zh-Hant` makes it 2, and
  // the null string changes nothing.
  const Case cases[] = {
      {u"ko"_s, u"ko"_s, 1}, {u"fr"_s, u"ko"_s, 1},           {u"KO"_s, u"ko"_s, 1},
      {u"ko"_s, u"ko"_s, 1}, {u"zh-Hant"_s, u"zh-Hant"_s, 2}, {QString(), u"zh-Hant"_s, 2},
  };
  for (const Case& c : cases) {
    // Goes through the meta-object by property name, so the string property is tested rather than
    // the C++ setter that takes the enum.
    settings.setProperty("language", c.written);
    EXPECT_EQ(settings.property("language").toString(), c.expected) << c.written.toStdString();
    EXPECT_EQ(preferences.stringValue(kKey), c.expected) << c.written.toStdString();
    EXPECT_EQ(changed.count(), c.announcements) << c.written.toStdString();
  }
  // List equality includes the order, so rearranging the languages fails here as well.
  EXPECT_EQ(settings.property("languages").toStringList(),
            QStringList({u"en"_s, u"zh-Hant"_s, u"ja"_s, u"ko"_s, u"es"_s, u"pt"_s, u"de"_s}));
}

TEST_F(AppSettingsTest, ThemeAndPaletteHoldTheirExactColours) {
  Preferences preferences(path());
  AppSettings settings(preferences);
  const AppTheme& theme = settings.theme();

  struct Case {
    const char* name;
    QColor color;
    double red, green, blue, alpha;
  };
  const Case cases[] = {
      {"paletteGreen", paletteGreen(), 0.04, 0.75, 0.47, 1.0},
      {"paletteInk", paletteInk(), 0.06, 0.07, 0.09, 1.0},
      {"paletteRed", paletteRed(), 0.94, 0.16, 0.18, 1.0},
      {"paletteDeepRed", paletteDeepRed(), 0.52, 0.02, 0.04, 1.0},
      {"paletteSlate", paletteSlate(), 0.48, 0.50, 0.54, 1.0},
      {"background", theme.background, 0, 0, 0, 0.0},
      {"surface", theme.surface, 1, 1, 1, 0.24},
      {"selectionSurface", theme.selectionSurface, 0.04, 0.75, 0.47, 0.1},
      {"primaryText", theme.primaryText, 0.06, 0.07, 0.09, 1.0},
      {"divider", theme.divider, 0, 0, 0, 0.1},
      {"QML paletteGreen", settings.property("paletteGreen").value<QColor>(), 0.04, 0.75, 0.47, 1},
      {"QML paletteSlate", settings.property("paletteSlate").value<QColor>(), 0.48, 0.50, 0.54, 1},
  };
  // One step of the 16 bits `QColor` keeps per channel. 0.04 is stored as 2621 / 65535, about
  // 0.000006 off, which passes; rounded to 8 bits it would be 10 / 255, about 0.0008 off, and
  // fail.
  constexpr double kTolerance = 1.0 / 65535;
  for (const Case& c : cases) {
    EXPECT_EQ(c.color.spec(), QColor::Rgb) << c.name;
    EXPECT_NEAR(c.color.alphaF(), c.alpha, kTolerance) << c.name;
    // At alpha 0 the other channels cannot be seen, so a fully transparent colour is checked by
    // its alpha alone.
    if (c.alpha > 0) {
      EXPECT_NEAR(c.color.redF(), c.red, kTolerance) << c.name;
      EXPECT_NEAR(c.color.greenF(), c.green, kTolerance) << c.name;
      EXPECT_NEAR(c.color.blueF(), c.blue, kTolerance) << c.name;
    }
  }
  EXPECT_EQ(theme.primaryText, paletteInk());
  EXPECT_EQ(theme.logoAssetName, u"LogoBlackGreen"_s);
  EXPECT_EQ(settings.property("theme").value<AppTheme>().logoAssetName, u"LogoBlackGreen"_s);
}

TEST_F(AppSettingsTest, QmlReadsTheThemeAndPalette) {
  Preferences preferences(path());
  AppSettings settings(preferences);
  QQmlEngine engine;
  // Must be set before `create()`, which evaluates the bindings that use this name. The settings
  // are declared before the engine and so outlive it.
  engine.rootContext()->setContextProperty(u"AppSettings"_s, &settings);
  QQmlComponent component(&engine);
  // The colours are held as `var` because the `color` property type comes with QtQuick, and only
  // QtQml is imported.
  component.setData(R"(
    import QtQml
    QtObject {
      property string logo: AppSettings.theme.logoAssetName
      property var surface: AppSettings.theme.surface
      property var selection: AppSettings.theme.selectionSurface
      property var green: AppSettings.paletteGreen
      property var deepRed: AppSettings.paletteDeepRed
      property string language: AppSettings.language
    }
  )",
                    QUrl(u"qrc:/AppSettingsTest.qml"_s));
  std::unique_ptr<QObject> object(component.create());
  // `create()` returns null when the QML has errors; the assertion stops the test before the
  // pointer is used and prints them.
  ASSERT_NE(object, nullptr) << component.errorString().toStdString();
  EXPECT_EQ(object->property("logo").toString(), u"LogoBlackGreen"_s);
  EXPECT_EQ(object->property("surface").value<QColor>(), settings.theme().surface);
  EXPECT_EQ(object->property("selection").value<QColor>(), settings.theme().selectionSurface);
  EXPECT_EQ(object->property("green").value<QColor>(), paletteGreen());
  EXPECT_EQ(object->property("deepRed").value<QColor>(), paletteDeepRed());
  EXPECT_EQ(object->property("language").toString(), u"en"_s);
  // No QML is run again by hand: the new value shows that the property's change signal made the
  // binding re-evaluate.
  settings.setLanguage(AppLanguage::spanish);
  EXPECT_EQ(object->property("language").toString(), u"es"_s);
}

TEST_F(AppSettingsTest, SecondaryTextFollowsTheDesktopPalette) {
  Preferences preferences(path());
  AppSettings settings(preferences);
  QSignalSpy themeChanged(&settings, &AppSettings::themeChanged);
  QSignalSpy changed(&settings, &AppSettings::changed);
  // The palette belongs to the whole application and is restored on the last line. The checks in
  // between are all `EXPECT`, so a failed one does not skip that.
  const QPalette original = QGuiApplication::palette();

  QPalette dark = original;
  dark.setColor(QPalette::WindowText, Qt::white);
  QGuiApplication::setPalette(dark);
  // A lower bound, since the exact number of notifications for one palette change is not part of
  // the rule.
  EXPECT_GE(themeChanged.count(), 1);
  // `rgb()` reports full opacity whatever the alpha, so this compares the colour alone and the
  // next line checks the half transparency.
  EXPECT_EQ(settings.theme().secondaryText().rgb(), QColor(Qt::white).rgb());
  EXPECT_NEAR(settings.theme().secondaryText().alphaF(), 0.5, 0.01);

  QPalette light = original;
  light.setColor(QPalette::WindowText, Qt::black);
  QGuiApplication::setPalette(light);
  EXPECT_EQ(settings.theme().secondaryText().rgb(), QColor(Qt::black).rgb());
  // A palette change is announced through `themeChanged` only; `changed` stays at zero for both
  // palettes.
  EXPECT_EQ(changed.count(), 0);

  QGuiApplication::setPalette(original);
}

}  // namespace
}  // namespace corvane
