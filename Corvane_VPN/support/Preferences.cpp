#include "support/Preferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QLoggingCategory>
#include <QSettings>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <utility>

#include "support/AtomicFile.h"
#include "support/DamagedFiles.h"

namespace corvane {

namespace {

Q_LOGGING_CATEGORY(lcPreferences, "com.velmora.corvane.preferences")

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Names beside the file, each followed by a new UUID: a save's new file (and what QSettings makes
// while writing it), and a second name under which the file is read. Found at start, they are left
// from a save or a reading cut short.
constexpr auto kSavingSuffix = ".saving-";
constexpr auto kReadingSuffix = ".reading-";
// Earlier versions kept the last complete file under this name while a save was checked. Found at
// start, it means such a save was cut short, so it takes the file's name again.
constexpr auto kPreviousSuffix = ".previous";

// INI files keep every value as text; after a reload a typed value comes back as QString.
std::optional<QString> asText(const QVariant& value) {
  if (value.typeId() == QMetaType::QString) return value.toString();
  return std::nullopt;
}

// A key as QSettings keeps it: no slash at either end, none doubled.
QString normalizedKey(const QString& key) {
  if (!key.contains(u'/')) return key;
  return key.split(u'/', Qt::SkipEmptyParts).join(u'/');
}

// The file holds the device identifier and account details: readable by the user only. It exists
// (empty) from the start, so that it is the user's alone whether a save has happened yet or not.
void restrictToOwner(const QString& filePath) {
  const QFileInfo info(filePath);
  if (!info.absoluteDir().exists()) {
    QDir().mkpath(info.absolutePath());
    QFile::setPermissions(info.absolutePath(), kOwnerOnly | QFileDevice::ExeOwner);
  }
  if (!info.exists()) {
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return;
  }
  QFile::setPermissions(filePath, kOwnerOnly);
}

// Gives `from` the name `to` in one step, replacing what had that name.
bool renameOver(const QString& from, const QString& to) {
  return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The file a save replaces: the target of a symbolic link, which stays a link.
QString savedFile(const QString& filePath) {
  const QString target = QFileInfo(filePath).canonicalFilePath();
  return target.isEmpty() ? filePath : target;
}

// A name beside `file` that no file had before. QSettings remembers what it read of a file by
// name, and answers a later reading from that when size and time look unchanged; a file under a
// name of its own is parsed afresh.
QString freshName(const QString& file, const char* suffix) {
  return file + QLatin1String(suffix) + QUuid::createUuid().toString(QUuid::Id128);
}

// Which file a name stands for.
std::optional<std::pair<dev_t, ino_t>> identityOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return std::pair(info.st_dev, info.st_ino);
}

// Text as QSettings writes it: UTF-8, and no control characters but tabs and line ends (it writes
// any other as an escape).
bool isIniText(const QByteArray& bytes) {
  const bool controls = std::any_of(bytes.begin(), bytes.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
  });
  return !controls && bytes.isValidUtf8();
}

bool isJson(const QByteArray& bytes) {
  QJsonParseError json{};
  QJsonDocument::fromJson(bytes, &json);
  return json.error == QJsonParseError::NoError;
}

// Whether a line is none of what an INI file holds: blank, a comment, a section or "key=value".
// The last line counts only when it ends: a file cut short keeps the keys before the cut.
bool hasForeignLine(const QByteArray& bytes) {
  const QByteArrayView text(bytes);
  for (qsizetype start = 0, end; (end = text.indexOf('\n', start)) >= 0; start = end + 1) {
    const QByteArrayView line = text.sliced(start, end - start).trimmed();
    if (line.isEmpty() || line.startsWith(';')) continue;
    if (line.startsWith('[') ? !line.contains(']') : !line.contains('=')) return true;
  }
  return false;
}

// Every key and value of the file `file` as QSettings reads it now; none when the file is one the
// app cannot have written: not INI text, a JSON document (QSettings reads one as junk keys, or as
// nothing), or lines QSettings cannot read. Empty and missing files hold nothing. The file is read
// under a second name of its own (a hard link), or under its own where none can be made; a
// QSettings that only reads never writes.
std::optional<QMap<QString, QVariant>> readValues(const QString& file) {
  const QString reading = freshName(file, kReadingSuffix);
  const bool linked =
      ::link(QFile::encodeName(file).constData(), QFile::encodeName(reading).constData()) == 0;
  const QString name = linked ? reading : file;
  std::optional<QMap<QString, QVariant>> values;
  {
    QFile source(name);
    const QByteArray bytes = source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
    if (bytes.isEmpty()) {
      values.emplace();
    } else if (isIniText(bytes) && !isJson(bytes)) {
      QSettings settings(name, QSettings::IniFormat);
      QMap<QString, QVariant> read;
      for (const QString& key : settings.allKeys()) read.insert(key, settings.value(key));
      // QSettings still reads some lines of other shapes (a quoted value across lines).
      if (!hasForeignLine(bytes) || settings.status() != QSettings::FormatError) values = read;
    }
  }
  if (linked) QFile::remove(reading);
  return values;
}

// Readies the file and reads it: a save an earlier version left cut short is undone, what saves
// and readings cut short left beside it is removed, a damaged file is set aside, and the file is
// made the user's alone.
QMap<QString, QVariant> readAtStart(const QString& filePath) {
  const QString file = savedFile(filePath);
  const QString previous = file + QLatin1String(kPreviousSuffix);
  if (const auto previousIdentity = identityOf(previous)) {
    // The two names are one file when the save ended before it wrote; rename() would keep both.
    if (previousIdentity == identityOf(file)) {
      QFile::remove(previous);
    } else if (renameOver(previous, file)) {
      AtomicFile::syncFolderOf(file);
      qCWarning(lcPreferences) << "a save of" << filePath
                               << "was cut short; its last complete content is back";
    }
  }
  const QFileInfo info(file);
  QDir folder = info.absoluteDir();
  const QStringList leftovers =
      folder.entryList({info.fileName() + QLatin1String(kSavingSuffix) + u'*',
                        info.fileName() + QLatin1String(kReadingSuffix) + u'*'},
                       QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& leftover : leftovers) folder.remove(leftover);

  auto values = readValues(file);
  if (!values) {
    if (const auto asideName = DamagedFiles::setAside(filePath)) {
      qCWarning(lcPreferences) << "damaged preferences file set aside as" << *asideName
                               << "; starting with no preferences";
    } else {
      qCWarning(lcPreferences) << "damaged preferences file" << filePath
                               << "could not be set aside";
    }
    values.emplace();
  }
  restrictToOwner(filePath);
  return *values;
}

// Writes `values` as QSettings writes an INI file, to a new file at `path` that is the user's alone
// from its first byte (QSettings keeps the permissions of a file it replaces).
bool writeIni(const QString& path, const QMap<QString, QVariant>& values) {
  const int descriptor = ::open(QFile::encodeName(path).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (descriptor < 0) return false;
  ::close(descriptor);
  QSettings settings(path, QSettings::IniFormat);
  for (auto value = values.cbegin(); value != values.cend(); ++value) {
    settings.setValue(value.key(), value.value());
  }
  settings.sync();
  return settings.status() == QSettings::NoError;
}

// Whether the file at `path`, under a name QSettings has not read before, holds every key of
// `values` whole. A write that failed part-way leaves the file cut short. QSettings ends every
// line with a line end and escapes those inside values, and its last line holds a key; so a cut
// file either ends inside a line or lacks a key. (Values are not compared: some, such as texts with
// lone surrogates, do not read back unchanged.)
bool isComplete(const QString& path, const QMap<QString, QVariant>& values) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return false;
  QSettings settings(path, QSettings::IniFormat);
  QStringList keys = settings.allKeys();
  std::sort(keys.begin(), keys.end());
  if (settings.status() != QSettings::NoError || keys != values.keys()) return false;
  return bytes.isEmpty() ? values.isEmpty() : bytes.endsWith('\n');
}

// Makes the file hold `values`, or leaves it as it was. QSettings writes only files of its own
// here, never the preferences file: in Qt 6.4 it replaces a file through QSaveFile, which on a full
// disk renames a cut file into place and reports success, and a QSettings with changes left writes
// them when it goes. So its file (which QSaveFile has put on the disk) is read back under another
// new name, and only a complete one takes the file's name; the folder is synced after, so that a
// power cut keeps it.
bool writeChecked(const QString& filePath, const QMap<QString, QVariant>& values) {
  const QString file = savedFile(filePath);
  const QString written = freshName(file, kSavingSuffix);
  const QString checked = freshName(file, kSavingSuffix);
  const bool replaced = writeIni(written, values) && renameOver(written, checked) &&
                        isComplete(checked, values) && renameOver(checked, file);
  QFile::remove(written);
  if (!replaced) {
    QFile::remove(checked);
    qCWarning(lcPreferences) << "preferences could not be saved to" << filePath
                             << "; the file keeps its last complete content";
    return false;
  }
  QString error;
  if (!AtomicFile::syncFolderOf(file, &error)) {
    qCWarning(lcPreferences) << "preferences saved to" << filePath
                             << "but not synced to the disk:" << error;
    return false;
  }
  return true;
}

}  // namespace

// Schedules the saves soon after a change and follows the one in flight.
class Preferences::Saver final : public QObject {
 public:
  explicit Saver(Preferences& preferences) : preferences_(preferences) {}

  // A save once control returns to the event loop.
  void schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
      scheduled_ = false;
      preferences_.startSave();
    });
  }

  // Follows the save of the first `change` changes; its outcome goes to saveEnded().
  void follow(quint64 change, QFuture<bool> saving) {
    change_ = change;
    inFlight_ = std::make_unique<QFutureWatcher<bool>>();
    QObject::connect(inFlight_.get(), &QFutureWatcherBase::finished, this, [this] {
      const bool complete = inFlight_->future().result();
      inFlight_.release()->deleteLater();
      preferences_.saveEnded(change_, complete);
    });
    inFlight_->setFuture(std::move(saving));
  }

  bool saving() const { return inFlight_ != nullptr; }

  // Blocks until the save in flight has run, and hands its outcome to saveEnded() at once.
  void wait() {
    const bool complete = inFlight_->future().result();
    inFlight_.reset();
    preferences_.saveEnded(change_, complete);
  }

 private:
  Preferences& preferences_;
  bool scheduled_ = false;
  quint64 change_ = 0;
  std::unique_ptr<QFutureWatcher<bool>> inFlight_;
};

Preferences::Preferences(const QString& filePath)
    : filePath_(filePath), values_(readAtStart(filePath)), saver_(std::make_unique<Saver>(*this)) {}

Preferences::~Preferences() {
  awaitSaveInFlight();
  if (savedChanges_ != changes_) writeChecked(filePath_, values_);
}

QVariant Preferences::raw(const QString& key) const { return values_.value(normalizedKey(key)); }

bool Preferences::contains(const QString& key) const {
  return values_.contains(normalizedKey(key));
}

std::optional<bool> Preferences::boolValue(const QString& key) const {
  const QVariant value = raw(key);
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  if (const auto text = asText(value)) {
    if (*text == QLatin1String("true")) return true;
    if (*text == QLatin1String("false")) return false;
  }
  return std::nullopt;
}

std::optional<qint64> Preferences::int64Value(const QString& key) const {
  const QVariant value = raw(key);
  switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
      return value.toLongLong();
    default:
      break;
  }
  if (const auto text = asText(value)) {
    bool ok = false;
    const qint64 number = text->toLongLong(&ok);
    if (ok) return number;
  }
  return std::nullopt;
}

std::optional<double> Preferences::doubleValue(const QString& key) const {
  const QVariant value = raw(key);
  switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Int:
      return value.toDouble();
    default:
      break;
  }
  if (const auto text = asText(value)) {
    bool ok = false;
    const double number = text->toDouble(&ok);
    if (ok && std::isfinite(number)) return number;
  }
  return std::nullopt;
}

std::optional<QString> Preferences::stringValue(const QString& key) const {
  return asText(raw(key));
}

std::optional<QByteArray> Preferences::bytesValue(const QString& key) const {
  const QVariant value = raw(key);
  if (value.typeId() == QMetaType::QByteArray) return value.toByteArray();
  return std::nullopt;
}

void Preferences::setBool(const QString& key, bool value) { set(key, value); }

void Preferences::setInt64(const QString& key, qint64 value) {
  set(key, QVariant::fromValue<qlonglong>(value));
}

void Preferences::setDouble(const QString& key, double value) {
  // Shortest text that reads back as the same double.
  set(key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

void Preferences::setString(const QString& key, const QString& value) { set(key, value); }

void Preferences::setBytes(const QString& key, const QByteArray& value) { set(key, value); }

void Preferences::set(const QString& key, const QVariant& value) {
  const QString normalized = normalizedKey(key);
  if (normalized.isEmpty()) return;  // QSettings keeps no value without a key
  values_.insert(normalized, value);
  changed();
}

void Preferences::remove(const QString& key) {
  // As QSettings does: the keys below this one go too, and an empty key stands for every key.
  const QString normalized = normalizedKey(key);
  const QString below = normalized + u'/';
  values_.removeIf([&](const auto& value) {
    return normalized.isEmpty() || value.key() == normalized || value.key().startsWith(below);
  });
  changed();
}

bool Preferences::sync() {
  awaitSaveInFlight();
  if (savedChanges_ == changes_) {
    // A damaged file is left alone here: what was read before stays.
    if (auto values = readValues(savedFile(filePath_))) values_ = std::move(*values);
    return true;
  }
  const quint64 change = changes_;
  if (!writeChecked(filePath_, values_)) return false;
  savedChanges_ = change;
  return true;
}

QString Preferences::filePath() const { return filePath_; }

void Preferences::changed() {
  ++changes_;
  saver_->schedule();
}

void Preferences::startSave() {
  // A save in flight schedules the next one when it ends.
  if (saver_->saving() || savedChanges_ == changes_) return;
  saver_->follow(changes_, files_.run([file = filePath_, values = values_] {
    return writeChecked(file, values);
  }));
}

void Preferences::saveEnded(quint64 change, bool complete) {
  if (complete) savedChanges_ = change;
  // Changes made while it ran go with the next save; a failed save alone waits for the next
  // change, sync() or the end.
  if (changes_ != change) saver_->schedule();
}

void Preferences::awaitSaveInFlight() {
  if (saver_->saving()) saver_->wait();
}

}  // namespace corvane
