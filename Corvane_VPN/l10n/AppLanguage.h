#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>

namespace corvane {

class Preferences;

// An interface language. The order is the order the language picker offers them in; the code
// (see appLanguageCode) is what the preferences store.
enum class AppLanguage : quint8 {
  english,
  traditionalChinese,
  japanese,
  korean,
  spanish,
  portuguese,
  german,
};

inline constexpr std::array<AppLanguage, 7> kAllAppLanguages = {
    AppLanguage::english,  AppLanguage::traditionalChinese,
    AppLanguage::japanese, AppLanguage::korean,
    AppLanguage::spanish,  AppLanguage::portuguese,
    AppLanguage::german,
};

// The preference that keeps the user's choice across launches, as a language code.
inline constexpr const char* kAppLanguagePreferenceKey = "Corvane.appLanguage";

// "en", "zh-Hant", "ja", "ko", "es", "pt" or "de".
QString appLanguageCode(AppLanguage language);

// The language whose code equals `code` exactly: no trimming, no case folding.
std::optional<AppLanguage> appLanguageFromCode(const QString& code);

// The stored choice; English when nothing or an unknown code is stored.
AppLanguage loadSavedAppLanguage(const Preferences& preferences);

// The process-wide language that `localized` answers in. Any thread may read it.
// Until the first initialisation it reads as English.
AppLanguage currentAppLanguage();

// Loads the stored choice into the process-wide language, once per process: later calls (and
// calls after a language was set) change nothing, so a late initialisation never overwrites a
// language the user picked.
void initializeCurrentAppLanguage(const Preferences& preferences);

// Sets the process-wide language; also counts as its initialisation.
void setCurrentAppLanguage(AppLanguage language);

// Forgets the process-wide language and its initialisation. Tests only.
void resetCurrentAppLanguageForTesting();

}  // namespace corvane
