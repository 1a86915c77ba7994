#include "image/running_pem_port.h"

#include <utility>

namespace {
RunningPEMWriter& runningWriter() {
    static RunningPEMWriter writer;
    return writer;
}
EmulatorMemoryWriter& emulatorWriter() {
    static EmulatorMemoryWriter writer;
    return writer;
}
}  // namespace

void RunningPEMPort_Install(RunningPEMWriter writer) { runningWriter() = std::move(writer); }
void RunningPEMPort_InstallEmulatorWriter(EmulatorMemoryWriter writer) { emulatorWriter() = std::move(writer); }

void RunningPEMPort_Reset() {
    runningWriter() = nullptr;
    emulatorWriter() = nullptr;
}

bool RunningPEMPort_Write(int32_t target, int32_t address, const QByteArray& bytes) {
    const RunningPEMWriter& writer = runningWriter();
    return writer ? writer(target, address, bytes) : false;
}

bool RunningPEMPort_WriteEmulatorMemory(int32_t address, const QByteArray& bytes) {
    const EmulatorMemoryWriter& writer = emulatorWriter();
    return writer ? writer(address, bytes) : false;
}
