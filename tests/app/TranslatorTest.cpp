/*
 * Checks that texts bound in QML follow the app language while the object holding them stays the
 * same. The object is created once; each row then sets a language in the settings and reads the
 * properties straight after, with no event loop turn between, so the change has to reach the
 * bindings synchronously.
 */
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

#include "app/AppSettings.h"
#include "app/Translator.h"
#include "support/Preferences.h"

namespace corvane {
namespace {

using namespace Qt::StringLiterals;

class TranslatorTest : public ::testing::Test {
 protected:
  void SetUp() override { resetCurrentAppLanguageForTesting(); }
  void TearDown() override { resetCurrentAppLanguageForTesting(); }

  QTemporaryDir dir_;
};

TEST_F(TranslatorTest, BoundTextsFollowEveryLanguageChange) {
  Preferences preferences(dir_.filePath(u"Corvane.conf"_s));
  AppSettings settings(preferences);
  Translator translator(settings);
  QQmlEngine engine;
  // The engine does not own a context property, so the translator is declared before the engine
  // and outlives it.
  engine.rootContext()->setContextProperty(u"Translator"_s, &translator);
  translator.attachTo(engine);

  QQmlComponent component(&engine);
  // A qsTr() binding has no property to depend on and is evaluated again only when the engine
  // retranslates. The other two read Translator.language before the comma, which ties them to that
  // property's change signal.
  component.setData(R"(
    import QtQml
    QtObject {
      property string viaQsTr: qsTr("Settings")
      property string viaTr: Translator.language, Translator.tr("Disconnected")
      property string viaFormat: Translator.language, Translator.format("Save %d%%", [20])
      property string untranslated: qsTr("Dismiss")
    }
  )",
                    QUrl(u"qrc:/TranslatorTest.qml"_s));
  std::unique_ptr<QObject> object(component.create());
  ASSERT_NE(object, nullptr) << component.errorString().toStdString();

  struct Case {
    AppLanguage language;
    const char* viaQsTr;
    const char* viaTr;
    const char* viaFormat;
  };
  const Case cases[] = {
      {AppLanguage::english, "Settings", "Disconnected", "Save 20%"},
      {AppLanguage::german, "Einstellungen", "Getrennt", "20% sparen"},
      {AppLanguage::japanese, "設定", "未接続", "20% お得"},
      {AppLanguage::traditionalChinese, "設定", "未連線", "節省 20%"},
      {AppLanguage::english, "Settings", "Disconnected", "Save 20%"},
  };
  QSignalSpy languageChanged(&translator, &Translator::languageChanged);
  int expectedChanges = 0;
  for (const Case& c : cases) {
    // Compared before the set, because afterwards the two should be equal. If the settings start
    // at English, the first row adds nothing and the run expects 4 changes.
    if (c.language != settings.language()) {
      ++expectedChanges;
    }
    settings.setLanguage(c.language);
    const std::string name = appLanguageCode(c.language).toStdString();
    EXPECT_EQ(translator.language(), appLanguageCode(c.language)) << name;
    EXPECT_EQ(object->property("viaQsTr").toString(), QString::fromUtf8(c.viaQsTr)) << name;
    EXPECT_EQ(object->property("viaTr").toString(), QString::fromUtf8(c.viaTr)) << name;
    EXPECT_EQ(object->property("viaFormat").toString(), QString::fromUtf8(c.viaFormat)) << name;
    EXPECT_EQ(object->property("untranslated").toString(), u"Dismiss"_s) << name;
  }
  EXPECT_EQ(languageChanged.count(), expectedChanges);
}

}  // namespace
}  // namespace corvane
