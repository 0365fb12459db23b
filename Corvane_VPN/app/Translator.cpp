/*
 * Brings one text table to both QML and Qt's own translation calls. Attaching an engine installs
 * an application-wide translator once; after that, a change of the settings makes the engine
 * evaluate its translated texts again and then emits languageChanged.
 */
#include "app/Translator.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QTranslator>

#include "app/AppSettings.h"
#include "l10n/Localization.h"

namespace corvane {

namespace {

// Answers Qt's translation requests (qsTr, QObject::tr) from our own table; a text without a
// translation comes back null, so Qt shows the source text.
class TableTranslator final : public QTranslator {
 public:
  using QTranslator::QTranslator;

  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override {
    if (sourceText == nullptr) {
      return {};
    }
    const QString english = QString::fromUtf8(sourceText);
    const QString text = localized(english);
    // The lookup result equal to the source text counts as untranslated.
    return text == english ? QString() : text;
  }

  // A QTranslator without a loaded file reports itself empty; this one answers from the table and
  // must not be taken for empty.
  bool isEmpty() const override { return false; }
};

}  // namespace

Translator::Translator(AppSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings) {
  // Runs on any settings change, not only one of language. Before attachTo there is no engine, and
  // only the signal is sent.
  connect(&settings_, &AppSettings::changed, this, [this] {
    if (engine_) {
      engine_->retranslate();
    }
    emit languageChanged();
  });
}

Translator::~Translator() {
  // At shutdown the application object may already be gone, and then there is nothing to remove
  // the translator from.
  if (qtTranslator_ != nullptr && QCoreApplication::instance() != nullptr) {
    QCoreApplication::removeTranslator(qtTranslator_.get());
  }
}

QString Translator::language() const { return settings_.languageCode(); }

QString Translator::tr(const QString& key) const { return localized(key); }

QString Translator::format(const QString& key, const QVariantList& numbers) const {
  QList<qint64> values;
  values.reserve(numbers.size());
  for (const QVariant& number : numbers) {
    // A value that cannot be converted becomes 0 and keeps its place, so later numbers do not
    // shift.
    values.append(number.toLongLong());
  }
  return fillNumbers(localized(key), values);
}

void Translator::attachTo(QQmlEngine& engine) {
  if (qtTranslator_ == nullptr) {
    qtTranslator_ = std::make_unique<TableTranslator>();
    QCoreApplication::installTranslator(qtTranslator_.get());
  }
  // A later call replaces the engine, so settings changes then refresh only the newest one.
  engine_ = &engine;
  engine.retranslate();
}

}  // namespace corvane
