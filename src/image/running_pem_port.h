#pragma once
// The device link's writes that an image edit goes through while live update
// is on. The image model reaches them through this seam so that it does not
// depend on the link: the link installs its writers at start-up, tests install
// recording ones. With nothing installed every write fails.

#include <QByteArray>
#include <cstdint>
#include <functional>

// Writes bytes into the PEM of the running ECU: target 1 is the fuel-injection
// ECU ("L"), 2 the ignition ECU ("E"); address is the PEM address. True when
// the box took the bytes. A call carries at most 255 bytes.
using RunningPEMWriter = std::function<bool(int32_t target, int32_t address, const QByteArray& bytes)>;
// Writes bytes into the box's own image memory at address. True when the box took them.
using EmulatorMemoryWriter = std::function<bool(int32_t address, const QByteArray& bytes)>;

void RunningPEMPort_Install(RunningPEMWriter writer);
void RunningPEMPort_InstallEmulatorWriter(EmulatorMemoryWriter writer);
// Removes both writers (test fixtures call it on set-up and tear-down).
void RunningPEMPort_Reset();

// The installed running-PEM write; False when none is installed.
bool RunningPEMPort_Write(int32_t target, int32_t address, const QByteArray& bytes);
// The installed box-memory write; False when none is installed.
bool RunningPEMPort_WriteEmulatorMemory(int32_t address, const QByteArray& bytes);
