#pragma once
// Images for the parameter pages that the tab strip never shows: an LH 2.2
// and an EZF image (forced variants, which identification never yields)
// holding known parameters, and an LH 2.3 image for the stock idle page.

#include "image/eprom.h"
#include "support/image_builder.h"
#include "support/image_test_support.h"

#include <memory>

// LH 2.2: cut-off code 200 (4680 rpm), the stock injector (128), cranking
// word 1174 (4.20 ms), opening-time word 3580 (2.77 ms), O2 loop on, 2:1
// pulsing on.
inline ImageBuilder HiddenPages_LH22Bytes() {
    ImageBuilder b(4096);
    b.Byte(0x0CB5, 200).Byte(0x0CA0, 128);
    b.Byte(0x04BD, 4).Byte(0x04BB, 150).Byte(0x04C5, 150);
    b.Byte(0x062B, 13).Byte(0x0629, 252);
    b.Bytes(0x006C, {246, 116});
    b.Byte(0x0C4E, 167);
    b.Bytes(0x0845, {7, 7, 7, 9, 12, 14, 26, 26, 26});
    return b;
}
inline std::shared_ptr<EPROM> HiddenPages_LH22(const ImageBuilder& bytes = HiddenPages_LH22Bytes()) {
    return TestImage_Forced(IMAGEVARIANT_LH22_EURO, bytes);
}

// EZF: calibration 0 (230, 255 beside it), threshold 128 twice, advance
// interval 8 sparks (byte 248), step 5 (9.0 degrees per spark).
inline ImageBuilder HiddenPages_EZFBytes() {
    ImageBuilder b(2048);
    b.Byte(0x07F8, 0).Byte(0x07F9, 230).Byte(0x07FC, 255);
    b.Byte(0x006E, 128).Byte(0x022A, 128);
    b.Byte(0x022F, 248).Byte(0x0240, 5);
    return b;
}
inline std::shared_ptr<EPROM> HiddenPages_EZF(const ImageBuilder& bytes = HiddenPages_EZFBytes()) {
    return TestImage_Forced(IMAGEVARIANT_EZF, bytes);
}
