/*
 * Keeps the knock sound in memory and plays it on the installed sound player, beside a blocking
 * sleep, a path helper and the choice of ECU connection mode.
 */
#include "misc_small.h"

#include "numbers.h"
#include "services.h"

namespace {
QByteArray& knockSound() {
    // Built on first use and empty until Misc_SetKnockSound fills it.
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

void Misc_Sleep(float seconds) {
    // Written as a negation so that NaN returns as well.
    if (!(seconds > 0)) return;
    Services().clock->SleepMs(Num_ToInt32(static_cast<double>(seconds) * 1000.0));
}

QString Misc_FileNameFromPath(const QString& path) {
    // A missing separator counts as -1, so the larger index is the last separator of either kind.
    // A path that ends in one gives an empty name.
    const int cut = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    return cut < 0 ? path : path.mid(cut + 1);
}

int32_t Misc_IsECUEnabled(int16_t ecuType) { return (ecuType == 1 || ecuType == 2) ? ECU_VIA_PEM : ECU_NOT_ENABLED; }
