#pragma once
// The device link's operations that an image edit goes through while live
// update is on. The image model reaches them through this seam so that it does
// not depend on the link: the program installs the link's own operations at
// start-up (RunningPEMPort_InstallLink), tests install recording ones. With
// nothing installed every write and read fails.

#include <QByteArray>
#include <cstdint>
#include <functional>

// Writes bytes into the PEM of the running ECU: target 1 is the fuel-injection
// ECU ("L"), 2 the ignition ECU ("E"); address is the PEM address. True when
// the box took the bytes. A call carries at most 255 bytes.
using RunningPEMWriter = std::function<bool(int32_t target, int32_t address, const QByteArray& bytes)>;
// Reads count bytes (1..255) from the PEM of the running ECU; empty when the
// box did not answer.
using RunningPEMReader = std::function<QByteArray(int32_t target, int32_t address, int32_t count)>;
// Whether the box is on the link. With reconnect, a box that has gone (its
// USB lost) is looked for again first, through the link's paced reconnect.
using BoxPresence = std::function<bool(bool reconnect)>;
// Whether the ECU of target runs (its PEM can be written and read now); False
// when the ignition is off or the box does not answer.
using EcuRunning = std::function<bool(int32_t target)>;
// Writes bytes into the box's own image memory at address. True when the box took them.
using EmulatorMemoryWriter = std::function<bool(int32_t address, const QByteArray& bytes)>;
// Waits a moment and discards the answers that came meanwhile: a read whose
// answer did not match may have taken a late answer to an earlier request,
// and its own answer is then still on its way.
using ReplyDrain = std::function<void()>;

void RunningPEMPort_Install(RunningPEMWriter writer);
void RunningPEMPort_InstallReader(RunningPEMReader reader);
void RunningPEMPort_InstallPresence(BoxPresence presence);
void RunningPEMPort_InstallEcuRunning(EcuRunning running);
void RunningPEMPort_InstallEmulatorWriter(EmulatorMemoryWriter writer);
void RunningPEMPort_InstallDrain(ReplyDrain drain);
// Installs the device link's own operations for all of them.
void RunningPEMPort_InstallLink();
// Removes everything installed (test fixtures call it on set-up and tear-down).
void RunningPEMPort_Reset();

// The installed running-PEM write; False when none is installed.
bool RunningPEMPort_Write(int32_t target, int32_t address, const QByteArray& bytes);
// The installed running-PEM read; empty when none is installed.
QByteArray RunningPEMPort_Read(int32_t target, int32_t address, int32_t count);
// The installed presence test; True (nothing to wait for) when none is installed.
bool RunningPEMPort_BoxPresent(bool reconnect);
// The installed ECU test; True (nothing to ask) when none is installed.
bool RunningPEMPort_EcuRunning(int32_t target);
// The installed box-memory write; False when none is installed.
bool RunningPEMPort_WriteEmulatorMemory(int32_t address, const QByteArray& bytes);
// The installed drain; nothing happens when none is installed.
void RunningPEMPort_DrainReplies();
