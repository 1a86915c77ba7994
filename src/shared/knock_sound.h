#pragma once
// The knock sound: its bytes, loaded at start-up, and playing it.

#include <QByteArray>

// The knock sound bytes (a RIFF WAVE), loaded at start-up.
void Misc_SetKnockSound(const QByteArray& wav);
const QByteArray& Misc_GetKnockSound();

// Stops a sound still playing, then starts the knock sound; returns at once.
void Misc_PlayKnockSound();
