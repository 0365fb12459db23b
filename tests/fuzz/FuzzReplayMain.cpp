// Replays a fuzz target's corpus as an ordinary test: every file under the directories (or the
// files) given on the command line is fed to the target once. A crash or abort fails the test.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool replay(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
    return false;
  }
  const QByteArray data = file.readAll();
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.constData()),
                         static_cast<size_t>(data.size()));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int replayed = 0;
  for (int i = 1; i < argc; ++i) {
    const QString argument = QString::fromLocal8Bit(argv[i]);
    if (QFileInfo(argument).isDir()) {
      QDirIterator it(argument, QDir::Files, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        if (!replay(it.next())) return 1;
        ++replayed;
      }
    } else {
      if (!replay(argument)) return 1;
      ++replayed;
    }
  }
  std::printf("replayed %d inputs\n", replayed);
  return replayed > 0 ? 0 : 1;
}
