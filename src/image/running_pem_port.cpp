/*
 * Keeps one program-wide set of callbacks and forwards each image-side call to the matching one.
 * The slot is looked up at the moment of the call, so a newly installed callback serves the next
 * call. An empty slot is tested for first, since calling an empty std::function throws, and a
 * fixed fallback is returned instead. Nothing here locks the set.
 */
#include "image/running_pem_port.h"

#include "device/comms.h"

#include <utility>

namespace {
struct Port {
    RunningPEMWriter writer;
    RunningPEMReader reader;
    BoxPresence presence;
    EcuRunning running;
    EmulatorMemoryWriter emulatorWriter;
    ReplyDrain drain;
};
// Built on first use, so an install during another file's static initialisation already finds it.
Port& port() {
    static Port p;
    return p;
}
}  // namespace

void RunningPEMPort_Install(RunningPEMWriter writer) { port().writer = std::move(writer); }
void RunningPEMPort_InstallReader(RunningPEMReader reader) { port().reader = std::move(reader); }
void RunningPEMPort_InstallPresence(BoxPresence presence) { port().presence = std::move(presence); }
void RunningPEMPort_InstallEcuRunning(EcuRunning running) { port().running = std::move(running); }
void RunningPEMPort_InstallEmulatorWriter(EmulatorMemoryWriter writer) { port().emulatorWriter = std::move(writer); }
void RunningPEMPort_InstallDrain(ReplyDrain drain) { port().drain = std::move(drain); }

void RunningPEMPort_InstallLink() {
    RunningPEMPort_Install([](int32_t target, int32_t address, const QByteArray& bytes) {
        return Comms_WriteRunningPEM(static_cast<int16_t>(target), address, bytes);
    });
    RunningPEMPort_InstallReader([](int32_t target, int32_t address, int32_t count) {
        return Comms_ReadRunningPEM(static_cast<int16_t>(target), address, count);
    });
    // With reconnect, the result of Comms_Reopen is itself the answer; Comms_IsConnected is not
    // asked as well.
    RunningPEMPort_InstallPresence([](bool reconnect) { return reconnect ? Comms_Reopen() : Comms_IsConnected(); });
    RunningPEMPort_InstallEcuRunning([](int32_t target) { return Comms_CheckECU(static_cast<int16_t>(target)); });
    RunningPEMPort_InstallEmulatorWriter(
        [](int32_t address, const QByteArray& bytes) { return Comms_WriteEmulatorMemory(address, bytes); });
    RunningPEMPort_InstallDrain([] { Comms_DrainReplies(); });
}

void RunningPEMPort_Reset() { port() = Port{}; }

bool RunningPEMPort_Write(int32_t target, int32_t address, const QByteArray& bytes) {
    // A reference, not a copy: the callback must not replace or reset its own slot while it runs.
    const RunningPEMWriter& writer = port().writer;
    return writer ? writer(target, address, bytes) : false;
}

QByteArray RunningPEMPort_Read(int32_t target, int32_t address, int32_t count) {
    const RunningPEMReader& reader = port().reader;
    // RunningPEMCheck compares the size with the count asked for: 0 bytes for 16 makes all the
    // written bytes in that read count as differing.
    return reader ? reader(target, address, count) : QByteArray();
}

bool RunningPEMPort_BoxPresent(bool reconnect) {
    const BoxPresence& presence = port().presence;
    return presence ? presence(reconnect) : true;
}

bool RunningPEMPort_EcuRunning(int32_t target) {
    const EcuRunning& running = port().running;
    return running ? running(target) : true;
}

bool RunningPEMPort_WriteEmulatorMemory(int32_t address, const QByteArray& bytes) {
    const EmulatorMemoryWriter& writer = port().emulatorWriter;
    return writer ? writer(address, bytes) : false;
}

void RunningPEMPort_DrainReplies() {
    const ReplyDrain& drain = port().drain;
    if (drain) drain();
}
