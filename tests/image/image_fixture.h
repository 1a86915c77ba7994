#pragma once
// Every image test starts with the fakes installed, live update off and a
// recording running-PEM port in place of the device link.

#include "eprom.h"
#include "eprom_static.h"
#include "fakes.h"
#include "image_builder.h"
#include "image_test_support.h"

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
