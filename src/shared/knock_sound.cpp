/*
 * Keeps the sound's bytes in one function-local static, empty until set, and hands them to the
 * shared sound player.
 */
#include "shared/knock_sound.h"

#include "shared/services.h"

namespace {
QByteArray& knockSound() {
    static QByteArray bytes;
    return bytes;
}
}  // namespace

void Misc_SetKnockSound(const QByteArray& wav) { knockSound() = wav; }
const QByteArray& Misc_GetKnockSound() { return knockSound(); }

void Misc_PlayKnockSound() {
    SoundPlayer* player = Services().sound;
    player->Stop();
    player->Play(knockSound());
}
