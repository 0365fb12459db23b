#include "tunnel/DiagnosticsRedaction.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <vector>

namespace corvane {

namespace {

constexpr auto kOmittedLine = "[sensitive diagnostic line omitted]";

// A line holding any of these, in any letter case, is dropped whole. Some begin with a blank,
// which is part of the marker.
constexpr std::array<const char*, 13> kSensitiveMarkers = {
    " source=",       " dest=",      " domain=",           "access new:", "access update:",
    "access closed:", "client log[", "protectedserverip=", "server ip=",  "system dns=",
    " addresses=",    " included=",  " excluded=",
};

struct Replacement {
  QRegularExpression expression;
  QString replacement;
};

// ASCII classes (\d, \w, \s, \b) throughout: against Unicode classes they can only widen what a
// rule hides (a non-ASCII letter ends a word, a non-ASCII blank does not end a value).
QRegularExpression compile(const QString& pattern,
                           QRegularExpression::PatternOptions options = {}) {
  QRegularExpression expression(pattern, options);
  expression.optimize();
  return expression;
}

QRegularExpression markerExpression() {
  QStringList alternatives;
  for (const char* marker : kSensitiveMarkers) {
    alternatives << QRegularExpression::escape(QLatin1String(marker));
  }
  return compile(alternatives.join(u'|'), QRegularExpression::CaseInsensitiveOption);
}

// The eight fixed rules, applied in this order, each to the result of the one before. They run
// over the whole text at once, so none may match across a "\n": where a rule for one line would
// say "[^,]" this one says "[^,\n]".
std::vector<Replacement> makeFixedRules() {
  return {
      {compile(QStringLiteral("route=[^,\\n]+, tag=[^\\s]+")),
       QStringLiteral("route=[redacted], tag=[redacted]")},
      {compile(QStringLiteral("node=[^,\\n]+, tier=")), QStringLiteral("node=[redacted], tier=")},
      {compile(QStringLiteral("resolved selected host .+ -> [0-9a-fA-F:.]+")),
       QStringLiteral("resolved selected host [redacted]")},
      {compile(QStringLiteral("selected outbound server replaced .+ -> [0-9a-fA-F:.]+")),
       QStringLiteral("selected outbound server replaced [redacted]")},
      {compile(QStringLiteral("\\b(?:\\d{1,3}\\.){3}\\d{1,3}\\b")),
       QStringLiteral("[ip-redacted]")},
      {compile(QStringLiteral("\\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[1-5][0-9a-fA-F]{3}-[89abAB][0-9a-"
                              "fA-F]{3}-[0-9a-fA-F]{12}\\b")),
       QStringLiteral("[id-redacted]")},
      {compile(QStringLiteral("(?i)\\b(?:authorization|bearer|password|token|secret)=\\S+")),
       QStringLiteral("[credential-redacted]")},
      {compile(QStringLiteral("https?://\\S+")), QStringLiteral("[url-redacted]")},
  };
}

const QRegularExpression& markers() {
  static const QRegularExpression expression = markerExpression();
  return expression;
}

const std::vector<Replacement>& fixedRules() {
  static const std::vector<Replacement> list = makeFixedRules();
  return list;
}

bool isKeyCharacter(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'-'; }

// The ASCII classes "\w" and "\s" of the expressions.
bool isAsciiWordCharacter(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'_';
}

bool isAsciiSpace(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

bool isHexDigit(QChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

struct Span {
  qsizetype start;
  qsizetype end;
  QString replacement;
};

// Applies one pass after another to a text. Each pass lists the spans it replaces, in ascending
// order and without overlap, for the text as the passes before it left it. The two buffers take
// turns, so that a pass reuses the memory of the one before last instead of allocating anew.
class Rewriter {
 public:
  explicit Rewriter(QString text) : current_(std::move(text)) {}

  const QString& text() const { return current_; }

  void apply(const std::vector<Span>& spans) {
    if (spans.empty()) return;
    const QStringView source(current_);
    scratch_.resize(0);
    scratch_.reserve(source.size() + 64);
    qsizetype copied = 0;
    for (const Span& span : spans) {
      scratch_.append(source.sliced(copied, span.start - copied));
      scratch_.append(span.replacement);
      copied = span.end;
    }
    scratch_.append(source.sliced(copied));
    std::swap(current_, scratch_);
  }

  QString take() { return std::move(current_); }

 private:
  QString current_;
  QString scratch_;
};

// The matcher is told not to validate the subject on every pass: sanitizeDiagnostics validates
// (and repairs) the text once, before the first pass.
constexpr auto kValidatedSubject = QRegularExpression::DontCheckSubjectStringMatchOption;

QRegularExpressionMatchIterator matchesIn(const QString& text,
                                          const QRegularExpression& expression) {
  return expression.globalMatch(text, 0, QRegularExpression::NormalMatch, kValidatedSubject);
}

std::vector<Span> matchSpans(const QString& text, const QRegularExpression& expression,
                             const QString& replacement) {
  std::vector<Span> spans;
  auto matches = matchesIn(text, expression);
  while (matches.hasNext()) {
    const auto match = matches.next();
    spans.push_back({match.capturedStart(), match.capturedEnd(), replacement});
  }
  return spans;
}

// Lone surrogates become U+FFFD, so that the text is valid UTF-16 for the matcher.
QString withValidUtf16(const QString& text) {
  if (QStringView(text).isValidUtf16()) return text;
  QString repaired = text;
  for (qsizetype i = 0; i < repaired.size(); ++i) {
    const QChar c = repaired.at(i);
    if (c.isHighSurrogate() && i + 1 < repaired.size() && repaired.at(i + 1).isLowSurrogate()) {
      ++i;
    } else if (c.isSurrogate()) {
      repaired[i] = QChar::ReplacementCharacter;
    }
  }
  return repaired;
}

// Each match of `expression`, widened to the left over key characters ("access_token=…",
// "client_secret=…", "db.password=…"), becomes `replacement`.
std::vector<Span> keyPrefixedMatchSpans(const QString& text, const QRegularExpression& expression,
                                        const QString& replacement) {
  std::vector<Span> spans;
  auto matches = matchesIn(text, expression);
  while (matches.hasNext()) {
    const auto match = matches.next();
    const qsizetype floor = spans.empty() ? 0 : spans.back().end;
    qsizetype start = match.capturedStart();
    while (start > floor && isKeyCharacter(text.at(start - 1))) --start;
    spans.push_back({start, match.capturedEnd(), replacement});
  }
  return spans;
}

// Bearer tokens, with or without their "Authorization:" header name.
std::vector<Span> bearerTokenSpans(const QString& text) {
  static const QRegularExpression expression =
      compile(QStringLiteral("(?i)\\b(?:authorization\\h*:\\h*)?bearer\\h+\\S+"));
  return matchSpans(text, expression, QStringLiteral("[credential-redacted]"));
}

// Credential keys that the word-bounded fixed rule leaves: access_token=, refresh_token=,
// client_secret=, db.password=, ...
std::vector<Span> compoundCredentialKeySpans(const QString& text) {
  static const QRegularExpression expression =
      compile(QStringLiteral("(?i)(?:token|secret|password)=\\S+"));
  return keyPrefixedMatchSpans(text, expression, QStringLiteral("[credential-redacted]"));
}

// Private and pre-shared keys as tunnel engines write them: private_key=…, PrivateKey = …,
// preshared_key=…, psk=…, wg.private_key=…
std::vector<Span> tunnelKeySpans(const QString& text) {
  static const QRegularExpression expression =
      compile(QStringLiteral("(?i)(?:private_?key|pre_?shared_?key|psk)\\h*=\\h*\\S+"));
  return keyPrefixedMatchSpans(text, expression, QStringLiteral("[credential-redacted]"));
}

// Cookie headers as HTTP stacks log them: the whole value of "Cookie:" and "Set-Cookie:" goes,
// the header name stays.
std::vector<Span> cookieHeaderSpans(const QString& text) {
  static const QRegularExpression expression =
      compile(QStringLiteral("(?i)\\b((?:set-)?cookie)\\h*:\\h*[^\\n]+"));
  std::vector<Span> spans;
  auto matches = matchesIn(text, expression);
  while (matches.hasNext()) {
    const auto match = matches.next();
    spans.push_back({match.capturedStart(), match.capturedEnd(),
                     match.captured(1) + QStringLiteral(": [credential-redacted]")});
  }
  return spans;
}

// JSON members: "password":"…", "refresh_token": "…", "authorization":"…", "private_key":"…",
// "psk":"…", "cookie":"…". The name stays.
std::vector<Span> jsonCredentialSpans(const QString& text) {
  static const QRegularExpression expression = compile(
      QStringLiteral("(?i)(\"[\\w.-]*(?:token|secret|password|authorization|private_?key|pre_?"
                     "shared_?key|psk|cookie)\")\\h*:\\h*\"(?:[^\"\\\\\\n]|\\\\.)*\""));
  std::vector<Span> spans;
  auto matches = matchesIn(text, expression);
  while (matches.hasNext()) {
    const auto match = matches.next();
    spans.push_back({match.capturedStart(), match.capturedEnd(),
                     match.captured(1) + QStringLiteral(":\"[credential-redacted]\"")});
  }
  return spans;
}

// Whether `groups` is empty or one to `maxGroups` groups of 1 to 4 hex digits joined by single
// colons; gives the number of groups in `count`.
bool readGroups(QStringView groups, int maxGroups, int& count) {
  count = 0;
  if (groups.isEmpty()) return true;
  int digits = 0;
  for (const QChar c : groups) {
    if (c == u':') {
      if (digits == 0) return false;
      ++count;
      digits = 0;
    } else if (++digits > 4) {
      return false;
    }
  }
  if (digits == 0) return false;
  ++count;
  return count <= maxGroups;
}

// Whether a run of hex digits and colons is a whole IPv6 address: eight groups, or at most seven
// around one "::".
bool isIpv6Address(QStringView run) {
  const qsizetype gap = run.indexOf(u"::");
  int left = 0;
  int right = 0;
  if (gap < 0) return readGroups(run, 8, left) && left == 8;
  return readGroups(run.first(gap), 7, left) && readGroups(run.sliced(gap + 2), 7, right) &&
         left + right <= 7;
}

// Full and "::"-compressed IPv6 addresses, with an optional zone ("%eth0"). Clock times such as
// 03:29:42 have neither eight groups nor "::" and stay. An address is a whole run of hex digits
// and colons that no word character, colon or dot precedes and no word character or colon
// follows. Each run is looked at once, so the work stays linear in the length of a line.
std::vector<Span> ipv6AddressSpans(const QString& text) {
  const auto isZoneCharacter = [](QChar c) {
    return isAsciiWordCharacter(c) || c == u'.' || c == u'-';
  };
  std::vector<Span> spans;
  const QStringView view(text);
  qsizetype from = 0;
  while ((from = view.indexOf(u':', from)) >= 0) {
    qsizetype start = from;
    while (start > 0 && (isHexDigit(view.at(start - 1)) || view.at(start - 1) == u':')) --start;
    qsizetype end = from;
    while (end < view.size() && (isHexDigit(view.at(end)) || view.at(end) == u':')) ++end;
    from = end;
    if (!spans.empty() && start < spans.back().end) continue;
    if (start > 0) {
      const QChar before = view.at(start - 1);
      if (isAsciiWordCharacter(before) || before == u'.') continue;
    }
    if (!isIpv6Address(view.sliced(start, end - start))) continue;
    // The zone is taken as far as it may end: where no word character or colon follows.
    qsizetype matchEnd = end;
    if (end < view.size() && view.at(end) == u'%') {
      qsizetype zoneEnd = end + 1;
      while (zoneEnd < view.size() && isZoneCharacter(view.at(zoneEnd))) ++zoneEnd;
      for (qsizetype candidate = zoneEnd; candidate > end + 1; --candidate) {
        if (candidate == view.size() ||
            (!isAsciiWordCharacter(view.at(candidate)) && view.at(candidate) != u':')) {
          matchEnd = candidate;
          break;
        }
      }
    } else if (end < view.size() && isAsciiWordCharacter(view.at(end))) {
      continue;
    }
    spans.push_back({start, matchEnd, QStringLiteral("[ip-redacted]")});
    from = std::max(from, matchEnd);
  }
  return spans;
}

// Links of the proxy schemes carry the user's credentials (user id, password) in the URI.
std::vector<Span> proxyLinkSpans(const QString& text) {
  static const QStringList schemes = {
      QStringLiteral("vless"), QStringLiteral("vmess"),     QStringLiteral("trojan"),
      QStringLiteral("ss"),    QStringLiteral("hysteria2"), QStringLiteral("hy2"),
      QStringLiteral("tuic"),  QStringLiteral("wss"),
  };
  std::vector<Span> spans;
  const QStringView view(text);
  qsizetype from = 0;
  while ((from = view.indexOf(u"://", from)) >= 0) {
    qsizetype start = from;
    while (start > 0 && isAsciiWordCharacter(view.at(start - 1))) --start;
    qsizetype end = from + 3;
    while (end < view.size() && !isAsciiSpace(view.at(end))) ++end;
    const QStringView scheme = view.sliced(start, from - start);
    const bool known = std::any_of(schemes.begin(), schemes.end(), [&](const QString& name) {
      return scheme.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (known && end > from + 3 && (spans.empty() || start >= spans.back().end)) {
      spans.push_back({start, end, QStringLiteral("[url-redacted]")});
    }
    from += 3;
  }
  return spans;
}

// Each line holding a marker, replaced by the omission text.
std::vector<Span> sensitiveLineSpans(const QString& text) {
  std::vector<Span> spans;
  auto matches = matchesIn(text, markers());
  while (matches.hasNext()) {
    const auto match = matches.next();
    // A line already dropped; checked first, so a line full of markers is walked only once.
    if (!spans.empty() && match.capturedStart() < spans.back().end) continue;
    const qsizetype lineStart = text.lastIndexOf(u'\n', match.capturedStart()) + 1;
    qsizetype lineEnd = text.indexOf(u'\n', match.capturedEnd());
    if (lineEnd < 0) lineEnd = text.size();
    spans.push_back({lineStart, lineEnd, QLatin1String(kOmittedLine)});
  }
  return spans;
}

}  // namespace

QString sanitizeDiagnostics(const QString& text) {
  Rewriter rewriter(withValidUtf16(text));
  rewriter.apply(sensitiveLineSpans(rewriter.text()));
  for (const auto& rule : fixedRules()) {
    rewriter.apply(matchSpans(rewriter.text(), rule.expression, rule.replacement));
  }
  rewriter.apply(bearerTokenSpans(rewriter.text()));
  rewriter.apply(compoundCredentialKeySpans(rewriter.text()));
  rewriter.apply(tunnelKeySpans(rewriter.text()));
  rewriter.apply(cookieHeaderSpans(rewriter.text()));
  rewriter.apply(jsonCredentialSpans(rewriter.text()));
  rewriter.apply(ipv6AddressSpans(rewriter.text()));
  rewriter.apply(proxyLinkSpans(rewriter.text()));
  return rewriter.take();
}

QString sanitizeDiagnosticLine(const QString& line) {
  // A stray "\n" must not let a second line escape the marker check.
  QString single = line;
  single.replace(u'\n', u' ');
  return sanitizeDiagnostics(single);
}

}  // namespace corvane
