// The frame reader both ends of the provider socket use (the app's tunnel session and the
// provider process), fed the same stream whole and in pieces, and the field decoders the two ends
// apply to a frame.

#include <QJsonObject>
#include <QList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzRoundTrip.h"
#include "platform/ProviderFrame.h"
#include "platform/ProviderFrameReader.h"

namespace {

using namespace corvane;

struct Outcome {
  QList<QJsonObject> frames;
  bool broken = false;

  bool operator==(const Outcome&) const = default;
};

// Everything `stream` yields when the socket delivers it `piece` bytes at a time.
Outcome read(const QByteArray& stream, qsizetype piece) {
  Outcome outcome;
  ProviderFrameReader reader;
  try {
    for (qsizetype at = 0; at < stream.size(); at += piece) {
      reader.append(stream.mid(at, piece));
      while (std::optional<QJsonObject> frame = reader.next()) outcome.frames.append(*frame);
    }
  } catch (const ProviderFrameError&) {
    outcome.broken = true;
  }
  return outcome;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// What either end reads out of a frame besides its plain members.
void decodeFields(const QJsonObject& frame) {
  ProviderFrame::decodePayload(frame.value("payload").toString());
  const QJsonValue profile = frame.value("profile");
  if (!profile.isObject()) return;
  try {
    const TunnelProfile decoded = ProviderFrame::profileFromJson(profile.toObject());
    // A profile that decodes is sent on as JSON and must decode again to the same profile.
    if (!(ProviderFrame::profileFromJson(ProviderFrame::profileToJson(decoded)) == decoded)) {
      fail("a profile changed in a round trip");
    }
  } catch (const ProviderFrameError&) {
  }
}

}  // namespace

// The first byte sets the size of the pieces (1 to 256 bytes); the rest is the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const qsizetype piece = qsizetype(data[0]) + 1;
  const QByteArray stream = fuzz::bytes(data + 1, size - 1);

  const Outcome whole = read(stream, qMax<qsizetype>(stream.size(), 1));
  if (!(read(stream, piece) == whole)) fail("the frames depend on how the stream was cut");

  for (const QJsonObject& frame : whole.frames) {
    decodeFields(frame);
    // Whatever was read can be written again, and reads back as what was written.
    const QByteArray encoded = ProviderFrame::encode(frame);
    const Outcome again = read(encoded, encoded.size());
    if (again.broken || again.frames.size() != 1) fail("a re-encoded frame does not read back");
    if (ProviderFrame::encode(again.frames.front()) != encoded) fail("re-encoding is not stable");
  }
  return 0;
}
