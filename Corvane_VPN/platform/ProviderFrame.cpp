/*
 * Converts tunnel profiles to JSON and back, puts a length in front of a JSON body, and checks the
 * user behind a socket and the owner and mode of a directory. Malformed profiles and oversized
 * bodies throw ProviderFrameError, while decodePayload() and peerUserId() report failure as
 * nullopt.
 */
#include "platform/ProviderFrame.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

namespace corvane {

namespace {

QJsonObject providerConfigurationToJson(const ProviderConfiguration& configuration) {
  QJsonObject json;
  for (auto it = configuration.cbegin(); it != configuration.cend(); ++it) {
    // Integers stay JSON integers, which is how providerConfigurationFromJson() tells them from
    // text.
    if (const auto* integer = std::get_if<qint64>(&it.value())) {
      json.insert(it.key(), QJsonValue(*integer));
    } else {
      json.insert(it.key(), std::get<QString>(it.value()));
    }
  }
  return json;
}

ProviderConfiguration providerConfigurationFromJson(const QJsonObject& json) {
  ProviderConfiguration configuration;
  for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
    const QJsonValue value = it.value();
    // isDouble() is true for any JSON number, so the variant's type separates integers from
    // fractions: 3 is kept and 3.5 is dropped. Booleans, nulls, arrays and objects are dropped
    // too, without an error.
    if (value.isString()) {
      configuration.insert(it.key(), value.toString());
    } else if (value.isDouble() && value.toVariant().typeId() == QMetaType::LongLong) {
      configuration.insert(it.key(), value.toInteger());
    }
  }
  return configuration;
}

// A missing or null value gives an empty string; another type throws. `path` just names the place
// in the message, as in "profile.identifier is not text".
QString requireString(const QJsonObject& json, const QString& key, const QString& path) {
  const QJsonValue value = json.value(key);
  if (value.isUndefined() || value.isNull()) return {};
  if (!value.isString()) throw ProviderFrameError(path + QLatin1Char('.') + key + " is not text");
  return value.toString();
}

}  // namespace

QByteArray ProviderFrame::encode(const QJsonObject& body) {
  const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
  // The limit applies to the body without its header, and the check comes before the size is
  // narrowed to 32 bits.
  if (json.size() > kMaxBodyBytes) throw ProviderFrameError("frame too large");
  QByteArray frame(kHeaderBytes, Qt::Uninitialized);
  // The body {"a":1} has 7 bytes, so the bytes 00 00 00 07 go in front of it.
  qToBigEndian(static_cast<quint32>(json.size()), frame.data());
  frame.append(json);
  return frame;
}

QJsonObject ProviderFrame::profileToJson(const TunnelProfile& profile) {
  QJsonObject json{{"identifier", profile.identifier},
                   {"localizedDescription", profile.localizedDescription},
                   {"enabled", profile.enabled}};
  // An absent part is left out rather than written as an empty object, so that profileFromJson()
  // can tell "none" from "empty". The same goes for the provider configuration below.
  if (profile.protocolConfiguration) {
    const TunnelProviderProtocol& protocol = *profile.protocolConfiguration;
    QJsonObject protocolJson{{"providerBundleIdentifier", protocol.providerBundleIdentifier},
                             {"serverAddress", protocol.serverAddress}};
    if (protocol.providerConfiguration) {
      protocolJson.insert("providerConfiguration",
                          providerConfigurationToJson(*protocol.providerConfiguration));
    }
    json.insert("protocolConfiguration", protocolJson);
  }
  return json;
}

TunnelProfile ProviderFrame::profileFromJson(const QJsonObject& json) {
  TunnelProfile profile;
  profile.identifier = requireString(json, "identifier", "profile");
  profile.localizedDescription = requireString(json, "localizedDescription", "profile");
  const QJsonValue enabled = json.value("enabled");
  // Unlike the text fields, an explicit null is refused here; a missing flag reads as false.
  if (!enabled.isUndefined() && !enabled.isBool()) {
    throw ProviderFrameError("profile.enabled is not a flag");
  }
  profile.enabled = enabled.toBool(false);
  const QJsonValue protocolValue = json.value("protocolConfiguration");
  if (protocolValue.isObject()) {
    const QJsonObject protocolJson = protocolValue.toObject();
    TunnelProviderProtocol protocol;
    protocol.providerBundleIdentifier =
        requireString(protocolJson, "providerBundleIdentifier", "profile.protocolConfiguration");
    protocol.serverAddress =
        requireString(protocolJson, "serverAddress", "profile.protocolConfiguration");
    const QJsonValue configuration = protocolJson.value("providerConfiguration");
    if (configuration.isObject()) {
      protocol.providerConfiguration = providerConfigurationFromJson(configuration.toObject());
    } else if (!configuration.isUndefined() && !configuration.isNull()) {
      throw ProviderFrameError("profile.protocolConfiguration.providerConfiguration is not a map");
    }
    profile.protocolConfiguration = std::move(protocol);
  } else if (!protocolValue.isUndefined() && !protocolValue.isNull()) {
    throw ProviderFrameError("profile.protocolConfiguration is not an object");
  }
  return profile;
}

// JSON text cannot hold arbitrary bytes, hence Base64.
QString ProviderFrame::encodePayload(const QByteArray& payload) {
  return QString::fromLatin1(payload.toBase64());
}

std::optional<QByteArray> ProviderFrame::decodePayload(const QString& text) {
  // Without the abort option Qt skips invalid characters and returns whatever is left. Empty text
  // is valid and gives an empty array, not nullopt.
  auto decoded =
      QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return *decoded;
}

// The user id comes from the kernel, which recorded it when the connection was made, and not from
// anything the peer sends.
std::optional<uid_t> ProviderFrame::peerUserId(int fd) {
  ucred credentials{};
  socklen_t length = sizeof(credentials);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      length != sizeof(credentials)) {
    return std::nullopt;
  }
  return credentials.uid;
}

// An unknown peer does not match. Root gets no exception: peer 0 is refused when self is 1000.
bool ProviderFrame::isTrustedPeer(std::optional<uid_t> peer, uid_t self) {
  return peer.has_value() && *peer == self;
}

bool ProviderFrame::isPrivateDirectory(const QString& directory, uid_t owner) {
  struct stat info {};
  // lstat() does not follow a symbolic link, so a link to a directory fails the S_ISDIR test.
  if (::lstat(QFile::encodeName(directory).constData(), &info) != 0) return false;
  // The mask 077 covers the group and other bits: mode 0700 passes, while 0750 leaves 050 and
  // fails.
  return S_ISDIR(info.st_mode) && info.st_uid == owner && (info.st_mode & 077) == 0;
}

}  // namespace corvane
