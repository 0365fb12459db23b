#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <memory>

class QQmlEngine;
class QTranslator;

namespace corvane {

class AppSettings;

// What the screens translate with. Two ways keep a bound text in the current language:
//   text: qsTr("Settings")                        once attachTo(engine) has run, or
//   text: Translator.language, Translator.tr("Settings")
// Both re-evaluate when the language changes, so every screen redraws in it at once.
class Translator final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString language READ language NOTIFY languageChanged)

 public:
  explicit Translator(AppSettings& settings, QObject* parent = nullptr);
  ~Translator() override;
  Q_DISABLE_COPY_MOVE(Translator)

  // The current language code.
  QString language() const;

  // `localized(key)`.
  Q_INVOKABLE QString tr(const QString& key) const;
  // A format key ("Save %d%%") translated, then filled with `numbers` in order.
  Q_INVOKABLE QString format(const QString& key, const QVariantList& numbers) const;

  // Makes qsTr() in `engine` answer through the translation table and re-evaluates its
  // translated bindings on every language change. The translator stays installed in the
  // application while this object lives.
  void attachTo(QQmlEngine& engine);

 signals:
  void languageChanged();

 private:
  AppSettings& settings_;
  std::unique_ptr<QTranslator> qtTranslator_;
  QPointer<QQmlEngine> engine_;
};

}  // namespace corvane
