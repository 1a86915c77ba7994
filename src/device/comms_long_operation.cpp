/*
 * One count of live guards tells periodic ticks when to stay away.
 */
#include "device/comms_long_operation.h"

#include "device/comms.h"

namespace {
int32_t running = 0;
}

bool Comms_LongOperationActive() { return running > 0; }
bool Comms_TickLeavesBoxAlone() { return Comms_LongOperationActive() || Comms_LateReplyAwaited(); }
void Comms_ResetLongOperation() { running = 0; }

LongBoxOperationGuard::LongBoxOperationGuard() { ++running; }
LongBoxOperationGuard::~LongBoxOperationGuard() {
    // A reset may have zeroed the count while this guard lived.
    if (running > 0) --running;
}
