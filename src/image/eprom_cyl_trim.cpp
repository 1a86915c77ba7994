/*
 * Checks whether the trim patch fits an image and writes it only when that check returns Ready, so
 * both functions rest on the same tests. The caller's code bytes serve twice: as the block to
 * write and, from CYLTRIM_REPEATED on, as the expected content of the hook.
 */
#include "image/eprom_cyl_trim.h"

#include "image/eprom.h"
#include "image/eprom_code_change.h"
#include "shared/misc_resources.h"

CylTrimState CylTrim_Check(const EPROM* image, const QByteArray& code) {
    if (!image || image->IsEmptyImage() || image->GetECUType() != ECUTYPE_EZK) return CylTrimState::NoEZKImage;
    // Tested before the code size, so an activated image is recognised even without trim code at
    // hand.
    if (image->ReadByte(CYLTRIM_MAP) == 0) return CylTrimState::AlreadyActivated;
    if (code.size() != CYLTRIM_CODE_SIZE) return CylTrimState::CodeMissing;
    for (int32_t a = CYLTRIM_MAP; a < CYLTRIM_CODE + CYLTRIM_CODE_SIZE; ++a) {
        if (image->ReadByte(a) != 0xFF) return CylTrimState::AreaInUse;
    }
    for (int32_t i = 0; i < 3; ++i) {
        if (image->ReadByte(CYLTRIM_HOOK + i) != static_cast<uint8_t>(code.at(CYLTRIM_REPEATED + i)))
            return CylTrimState::AreaInUse;
    }
    return CylTrimState::Ready;
}

bool CylTrim_Activate(EPROM& image, const QByteArray& code) {
    if (CylTrim_Check(&image, code) != CylTrimState::Ready) return false;
    EPROMCodeChange change(image);
    for (int32_t a = CYLTRIM_MAP; a < CYLTRIM_CODE; ++a) change.Byte(a, 0);
    change.Block(CYLTRIM_CODE, code);
    for (int32_t i = 0; i < 3; ++i) change.Byte(CYLTRIM_HOOK + i, CYLTRIM_JUMP[i]);
    return change.Finish();
}
