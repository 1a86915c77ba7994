#pragma once
// The source texts of FileOpen (image_loading.h). A text whose first character is a
// printable one is a file path; the coded sources start with a control code.

#include <QString>
#include <cstdint>

// The box's own image memory.
inline QString FileOpenSource_Emulator() { return QString(QChar(1)); }
// A new image from the base image chosen in the "New EPROM" wizard.
inline QString FileOpenSource_NewImage() { return QString(QChar(2)); }
// The PEM of the running ECU (1 fuel injection, 2 ignition).
inline QString FileOpenSource_RunningECU(int16_t ecu) { return QString(QChar(3)) + QChar(ecu); }
// The EPROM object handed in with the call.
inline QString FileOpenSource_Given() { return QString(QChar(4)); }
// True for a file path (first character code 32 or more).
inline bool FileOpenSource_IsPath(const QString& source) { return !source.isEmpty() && source.at(0).unicode() >= 32; }
