#pragma once
// Small shared services: the knock sound, a blocking sleep, the file name of
// a path and which ECU types are reached through a PEM.

#include <QByteArray>
#include <QString>
#include <cstdint>

// ECU connection modes.
inline constexpr int32_t ECU_NOT_ENABLED = 0;
inline constexpr int32_t ECU_VIA_BOX_MEMORY = 1;
inline constexpr int32_t ECU_VIA_PEM = 2;

// The knock sound bytes (a RIFF WAVE), loaded at start-up.
void Misc_SetKnockSound(const QByteArray& wav);
const QByteArray& Misc_GetKnockSound();

// Stops a sound still playing, then starts the knock sound; returns at once.
void Misc_PlayKnockSound();
// Blocks for seconds x 1000 ms, rounded halves to even; no events run meanwhile.
void Misc_Sleep(float seconds);
// What follows the last "/" or "\" of the path; the whole path when it holds neither.
QString Misc_FileNameFromPath(const QString& path);
// 2 (through a PEM) for LH 2.3 (1) and EZK (2); 0 for every other ECU type.
int32_t Misc_IsECUEnabled(int16_t ecuType);
