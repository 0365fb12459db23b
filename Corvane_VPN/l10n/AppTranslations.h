#pragma once

#include <QHash>
#include <QString>
#include <array>
#include <span>

#include "l10n/AppLanguage.h"

namespace corvane {

// The languages a row may hold, i.e. every language but English (the key itself).
inline constexpr std::size_t kTranslatedLanguageCount = kAllAppLanguages.size() - 1;

// Position of `language` in a row's translations; `language` must not be English.
constexpr std::size_t translationIndex(AppLanguage language) {
  return static_cast<std::size_t>(language) - 1;
}

// One row of the built-in table, as UTF-8 text. A null translation: the row has no text for that
// language and the English key shows instead.
struct AppTranslationRow {
  const char* key;
  std::array<const char*, kTranslatedLanguageCount> translations;
};

// The rows in their fixed order. Keys are unique and exactly as callers pass them.
std::span<const AppTranslationRow> appTranslationRows();

// Key -> its row. The texts of a language are made as QStrings on the first lookup in it: a
// process shows one language, and holding all six would keep some 100 KB no screen reads.
using AppTranslationTable = QHash<QString, const AppTranslationRow*>;

// Built from the rows on first use (concurrent first callers wait for that one build), read-only
// afterwards, so lookups take no lock.
const AppTranslationTable& appTranslations();

// The text of `row` (one of appTranslationRows()) in `language` (not English); a null QString
// where the row has none.
QString translationIn(const AppTranslationRow& row, AppLanguage language);

}  // namespace corvane
