#include <gtest/gtest.h>

#include <QApplication>

// Every test program runs with a QApplication so that sockets, timers, coroutines and QML have an
// event loop. The platform comes from the environment (offscreen under scripts/test).
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
