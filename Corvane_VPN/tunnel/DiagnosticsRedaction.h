#pragma once

#include <QString>

namespace corvane {

// Redaction of the diagnostics log before any of it leaves the machine (support tickets).
//
// A line that names traffic, addresses or the tunnel's access decisions is replaced as a whole by
// "[sensitive diagnostic line omitted]". In every other line route and node names, resolved
// hosts, IPv4 and IPv6 addresses, UUID-form identifiers, credentials (key=value, bearer tokens,
// private and pre-shared keys, cookie headers, JSON "…token"/"…secret"/"…password"/"…key"/"psk"/
// "cookie" members), web addresses and proxy-scheme URIs are replaced by bracketed placeholders.
// The work grows linearly with the length of the text, also for a single long line.

// The text redacted line by line. Lines are split at "\n" only; blank lines, the number of
// lines and a final "\n" survive.
QString sanitizeDiagnostics(const QString& text);

// One redacted line (a text without "\n").
QString sanitizeDiagnosticLine(const QString& line);

}  // namespace corvane
