/*
 * Looks up English text as the key of the translation table, falling back to that text, and fills
 * number placeholders in a single left-to-right pass. Inserted digits are not scanned again.
 */
#include "l10n/Localization.h"

#include "l10n/AppLanguage.h"
#include "l10n/AppTranslations.h"

namespace corvane {

QString localized(const QString& english) {
  const AppTranslationRow* row = appTranslations().value(english);
  if (row == nullptr) {
    return english;
  }
  const AppLanguage language = currentAppLanguage();
  // English has no place in a row's translations, so it must be handled before translationIn().
  if (language == AppLanguage::english) {
    return english;
  }
  const QString text = translationIn(*row, language);
  return text.isNull() ? english : text;
}

QString fillNumbers(const QString& format, std::span<const qint64> numbers) {
  QString result;
  result.reserve(format.size() + 8);
  auto next = numbers.begin();
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format.at(i);
    if (c != u'%' || i + 1 == format.size()) {
      result.append(c);
      continue;
    }
    // With 20, "Save %d%%" becomes "Save 20%": each recognised pair consumes two characters.
    const QChar conversion = format.at(i + 1);
    if (conversion == u'%') {
      result.append(u'%');
      ++i;
    } else if (conversion == u'd' && next != numbers.end()) {
      result.append(QString::number(*next++));
      ++i;
    } else {
      result.append(c);
    }
  }
  return result;
}

}  // namespace corvane
