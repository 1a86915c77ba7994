#pragma once
// Every image test starts with the fakes installed, live update off and a
// recording running-PEM port in place of the device link.

#include "image/eprom.h"
#include "image/eprom_static.h"
#include "support/fakes.h"
#include "support/image_builder.h"
#include "support/image_test_support.h"

#include <gtest/gtest.h>

class ImageTest : public ::testing::Test {
protected:
    ImageTest() { EPROM_static_ResetLiveUpdate(); }
    ~ImageTest() override { EPROM_static_ResetLiveUpdate(); }

    static EPROM Loaded(const ImageBuilder& builder) {
        EPROM e;
        e.LoadFromArray(builder.Bytes());
        return e;
    }
    // An object with the identity and tables of a variant that identification never yields.
    static EPROM Forced(int16_t variant, const ImageBuilder& builder) {
        EPROM e = Loaded(builder);
        EPROMTestAccess::SetVariant(e, variant);
        return e;
    }

    FakeServices services;
    RecordingPEMPort pem;
};
