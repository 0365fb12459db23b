// Saves PNGs of the popover as the application builds it: the real delegate, models and platform
// layers, the development backend of the demo build (in this process, a fresh one per shot) and
// the tunnel provider, started on demand. Each shot launches the app afresh, in a process and
// folders of its own (offscreen), drives it by object names as a user would, and saves
// "<shot>-<language>.png". The shots are listed in Shots.cpp.
// Not part of the product.

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <exception>
#include <optional>

#include "DevNodeListener.h"
#include "NodeAddress.h"
#include "ShotRun.h"
#include "Shots.h"
#include "StepFailed.h"
#include "l10n/AppLanguage.h"

namespace {

using namespace corvane;
using namespace corvane::shots;

// The languages named in `codes` ("en,ja"; "all" for every one), in the order given.
std::optional<QList<AppLanguage>> languagesFrom(const QString& codes) {
  if (codes == QLatin1String("all"))
    return QList<AppLanguage>(kAllAppLanguages.begin(), kAllAppLanguages.end());
  QList<AppLanguage> languages;
  for (const QString& code : codes.split(u',', Qt::SkipEmptyParts)) {
    const auto language = appLanguageFromCode(code.trimmed());
    if (!language) return std::nullopt;
    languages.append(*language);
  }
  if (languages.isEmpty()) return std::nullopt;
  return languages;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Corvane VPN"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Saves PNGs of the Corvane VPN popover."));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("dir"), QStringLiteral("Folder for the PNG files"));
  const QCommandLineOption only(QStringLiteral("only"),
                                QStringLiteral("Take only the shots whose name matches."),
                                QStringLiteral("regex"));
  const QCommandLineOption languagesOption(
      QStringLiteral("languages"),
      QStringLiteral("Language codes, comma-separated (en, zh-Hant, ja, ko, es, pt, de), or all."),
      QStringLiteral("codes"), QStringLiteral("en,ja"));
  const QCommandLineOption nodeHost(
      QStringLiteral("node-host"),
      QStringLiteral("Address the nodes answer on; the latency probes must reach it."),
      QStringLiteral("address"), QStringLiteral("127.0.0.1"));
  const QCommandLineOption quicPort(
      QStringLiteral("quic-port"),
      QStringLiteral("UDP port of a QUIC server on the node address (0: none)."),
      QStringLiteral("port"), QStringLiteral("0"));
  const QCommandLineOption single(
      QStringLiteral("single"),
      QStringLiteral("Take the selected shots in this process (otherwise each in a child)."));
  parser.addOptions({only, languagesOption, nodeHost, quicPort, single});
  parser.process(app);
  if (parser.positionalArguments().size() != 1) parser.showHelp(2);
  const auto languages = languagesFrom(parser.value(languagesOption));
  bool quicPortOk = false;
  const uint quic = parser.value(quicPort).toUInt(&quicPortOk);
  const QHostAddress nodeAddress(parser.value(nodeHost));
  if (!languages || !quicPortOk || quic > 65535 || nodeAddress.isNull()) parser.showHelp(2);
  const QDir out(parser.positionalArguments().first());
  if (!out.exists() && !QDir().mkpath(out.path())) return 1;

  const QRegularExpression selected(parser.isSet(only) ? parser.value(only) : QStringLiteral("."));

  // Each shot runs in a child process of its own: a shot that crashes or leaves work behind
  // ends with its process, and the next one starts clean.
  if (!parser.isSet(single)) {
    int failures = 0;
    for (const Shot& shot : allShots()) {
      if (!selected.match(QLatin1String(shot.name)).hasMatch()) continue;
      for (const AppLanguage language : *languages) {
        const QString name = QLatin1String(shot.name) + u'-' + appLanguageCode(language);
        const int exitCode = QProcess::execute(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--single"), QStringLiteral("--only"),
             u'^' + QRegularExpression::escape(QLatin1String(shot.name)) + u'$',
             QStringLiteral("--languages"), appLanguageCode(language),
             QStringLiteral("--node-host"), parser.value(nodeHost), QStringLiteral("--quic-port"),
             parser.value(quicPort), out.absolutePath()});
        if (exitCode != 0) {
          qWarning("%s: the shot's process ended with %d", qPrintable(name), exitCode);
          ++failures;
        }
      }
    }
    return failures == 0 ? 0 : 1;
  }

  dev::DevNodeListener nodeListener;
  if (!nodeListener.listen(nodeAddress)) {
    qWarning("cannot listen for the nodes on %s", qPrintable(nodeAddress.toString()));
    return 1;
  }
  const NodeAddress nodes{nodeAddress.toString(), nodeListener.port(), static_cast<quint16>(quic)};

  QTemporaryDir scratch;
  int failures = 0;
  for (const Shot& shot : allShots()) {
    if (!selected.match(QLatin1String(shot.name)).hasMatch()) continue;
    for (const AppLanguage language : *languages) {
      const QString name = QLatin1String(shot.name) + u'-' + appLanguageCode(language);
      useFreshFolders(scratch, name);
      try {
        const QImage picture = takeShot(shot, language, nodes);
        const QString path = out.filePath(name + QStringLiteral(".png"));
        if (picture.isNull() || !picture.save(path)) throw StepFailed("could not save the PNG");
        qInfo("saved %s", qPrintable(path));
      } catch (const std::exception& error) {
        qWarning("%s: %s", qPrintable(name), error.what());
        endStartedProvider();
        ++failures;
      }
    }
  }
  return failures == 0 ? 0 : 1;
}
