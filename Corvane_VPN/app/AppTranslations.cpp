/*
 * Turns a constant array of UTF-8 literals into a lookup table of QStrings keyed by the English
 * text. The table is built once, on first use, and the raw rows stay available as a span.
 */
#include "app/AppTranslations.h"

namespace corvane {

namespace {

// Referral rows carry Traditional Chinese only.
constexpr std::array<const char*, kTranslatedLanguageCount> zhHantOnly(const char* text) {
  // One entry for each column below: "No rewards yet" gets its text in the first place and null in
  // the other five.
  return {text, nullptr, nullptr, nullptr, nullptr, nullptr};
}

// Columns: Traditional Chinese, Japanese, Korean, Spanish, Portuguese, German.
constexpr AppTranslationRow kRows[] = {
    {"Settings", {"設定", "設定", "설정", "Ajustes", "Configurações", "Einstellungen"}},
    {"No rewards yet", zhHantOnly("尚無獎勵紀錄")},
    {"OK", {"確定", "OK", "확인", "Aceptar", "OK", "OK"}},
    {"Disconnected",
     {"未連線", "未接続", "연결 안 됨", "Desconectado", "Desconectado", "Getrennt"}},
    {"Tap to Link World",
     {"點一下連接世界", "タップして世界へ接続", "탭하여 전 세계 연결",
      "Toca para conectar el mundo", "Toque para conectar o mundo",
      "Tippen, um die Welt zu verbinden"}},
    {"Upgrade your plan",
     {"升級你的方案", "プランをアップグレード", "요금제 업그레이드", "Mejora tu plan",
      "Atualize seu plano", "Plan upgraden"}},
    {"Before using Corvane VPN",
     {"使用 Corvane VPN 前", "Corvane VPNを使用する前に", "Corvane VPN 사용 전",
      "Antes de usar Corvane VPN", "Antes de usar Corvane VPN", "Vor der Nutzung von Corvane VPN"}},
    {"%d days", {"%d 天", "%d日", "%d일", "%d días", "%d dias", "%d Tage"}},
    {"Save %d%%",
     {"節省 %d%%", "%d%% お得", "%d%% 절약", "Ahorra %d%%", "Economize %d%%", "%d%% sparen"}},
    {"%d days %d hour",
     {"%d 天 %d 小時", "%d日 %d時間", "%d일 %d시간", "%d días %d hora", "%d dias %d hora",
      "%d Tage %d Stunde"}},
};

// Placeholders are copied as they stand, so a new translation must keep their number and order:
// "%d days %d hour" has the days first in each language.
AppTranslationTable buildTable() {
  AppTranslationTable table;
  table.reserve(std::size(kRows));
  for (const AppTranslationRow& row : kRows) {
    std::array<QString, kTranslatedLanguageCount> texts;
    for (std::size_t i = 0; i < kTranslatedLanguageCount; ++i) {
      // A null cell leaves a null QString in its column, which keeps the positions of the others
      // unchanged.
      if (row.translations[i] != nullptr) {
        texts[i] = QString::fromUtf8(row.translations[i]);
      }
    }
    table.insert(QString::fromUtf8(row.key), texts);
  }
  return table;
}

}  // namespace

std::span<const AppTranslationRow> appTranslationRows() { return kRows; }

const AppTranslationTable& appTranslations() {
  // The language guarantees a single construction even when several threads make the first call
  // together.
  static const AppTranslationTable table = buildTable();
  return table;
}

}  // namespace corvane
