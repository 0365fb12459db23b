/*
 * Caps the pool at one thread, so queued jobs cannot overlap.
 */
#include "support/SerialFileWork.h"

namespace corvane {

SerialFileWork::SerialFileWork() { pool_.setMaxThreadCount(1); }

SerialFileWork::~SerialFileWork() { pool_.waitForDone(); }

void SerialFileWork::waitUntilIdle() { pool_.waitForDone(); }

}  // namespace corvane
