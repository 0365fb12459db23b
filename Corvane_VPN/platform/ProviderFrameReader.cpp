/*
 * Collects stream bytes in one buffer and cuts length-prefixed JSON objects off its front, one per
 * next() call. The first violation sets broken_ and drops the buffer, after which append() and
 * next() both throw.
 */
#include "platform/ProviderFrameReader.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QtEndian>

#include "platform/ProviderFrame.h"

namespace corvane {

void ProviderFrameReader::append(const QByteArray& bytes) {
  if (broken_) throw ProviderFrameError("frame stream already broken");
  buffer_.append(bytes);
}

std::optional<QJsonObject> ProviderFrameReader::next() {
  if (broken_) throw ProviderFrameError("frame stream already broken");
  if (buffer_.size() < ProviderFrame::kHeaderBytes) return std::nullopt;
  const quint32 length = qFromBigEndian<quint32>(buffer_.constData());
  // Checked before waiting for the body, so an oversized frame is refused from its four header
  // bytes alone.
  if (length > ProviderFrame::kMaxBodyBytes) {
    broken_ = true;
    buffer_.clear();
    throw ProviderFrameError("frame too large");
  }
  if (buffer_.size() < ProviderFrame::kHeaderBytes + qsizetype(length)) return std::nullopt;
  const QByteArray body = buffer_.mid(ProviderFrame::kHeaderBytes, length);
  // Bytes of the following frame stay at the front: a length of 2 removes 6 bytes.
  buffer_.remove(0, ProviderFrame::kHeaderBytes + length);
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    broken_ = true;
    buffer_.clear();
    throw ProviderFrameError("frame is not a JSON object");
  }
  return document.object();
}

}  // namespace corvane
