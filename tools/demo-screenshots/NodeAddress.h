#pragma once

#include <QString>
#include <QtGlobal>

namespace corvane::shots {

// What the development backend's nodes listen on, shared by every shot of a run.
struct NodeAddress {
  QString host;
  quint16 tcpPort = 0;
  quint16 quicPort = 0;
};

}  // namespace corvane::shots
