/*
 * Maps interface languages to their stored codes and keeps the process-wide choice in an atomic
 * that readers load without a lock. Writers share one mutex, and a separate flag records that a
 * choice was made, so loading the saved preference takes effect only when nothing was set before
 * it.
 */
#include "l10n/AppLanguage.h"

#include <atomic>
#include <mutex>

#include "support/Preferences.h"

namespace corvane {

namespace {

// Indexed by enum value, so the order must follow AppLanguage: japanese is 2 and gives "ja". A
// list that is too short still compiles and leaves null codes.
constexpr std::array<const char*, kAllAppLanguages.size()> kCodes = {
    "en", "zh-Hant", "ja", "ko", "es", "pt", "de",
};

std::atomic<AppLanguage> gCurrentLanguage{AppLanguage::english};
std::atomic<bool> gInitialized{false};
std::mutex gInitializationMutex;

}  // namespace

QString appLanguageCode(AppLanguage language) {
  return QString::fromLatin1(kCodes[static_cast<std::size_t>(language)]);
}

std::optional<AppLanguage> appLanguageFromCode(const QString& code) {
  for (const AppLanguage language : kAllAppLanguages) {
    if (code == QLatin1String(kCodes[static_cast<std::size_t>(language)])) {
      return language;
    }
  }
  return std::nullopt;
}

AppLanguage loadSavedAppLanguage(const Preferences& preferences) {
  const QString code =
      preferences.stringValue(QString::fromLatin1(kAppLanguagePreferenceKey)).value_or("en");
  return appLanguageFromCode(code).value_or(AppLanguage::english);
}

AppLanguage currentAppLanguage() { return gCurrentLanguage.load(std::memory_order_acquire); }

void initializeCurrentAppLanguage(const Preferences& preferences) {
  if (gInitialized.load(std::memory_order_acquire)) {
    return;
  }
  const std::lock_guard lock(gInitializationMutex);
  // Another thread may have initialised or set the language while this one waited for the lock.
  if (gInitialized.load(std::memory_order_relaxed)) {
    return;
  }
  gCurrentLanguage.store(loadSavedAppLanguage(preferences), std::memory_order_release);
  // Stored last, so that a thread that sees the flag also sees the language.
  gInitialized.store(true, std::memory_order_release);
}

void setCurrentAppLanguage(AppLanguage language) {
  // The lock keeps a first load already under way from overwriting this choice afterwards.
  const std::lock_guard lock(gInitializationMutex);
  gCurrentLanguage.store(language, std::memory_order_release);
  gInitialized.store(true, std::memory_order_release);
}

void resetCurrentAppLanguageForTesting() {
  const std::lock_guard lock(gInitializationMutex);
  gCurrentLanguage.store(AppLanguage::english, std::memory_order_release);
  gInitialized.store(false, std::memory_order_release);
}

}  // namespace corvane
