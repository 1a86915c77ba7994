/*
 * Checks four small helpers: sleeping, taking a file name from a path, the mode for an ECU type,
 * and the knock sound. Sleep and sound are observed through the fake services, so no real time
 * passes.
 */
#include "shared/ecu_enabled.h"
#include "shared/file_names.h"
#include "shared/knock_sound.h"
#include "shared/misc_sleep.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace {

TEST(MiscSmall, SleepRoundsMillisecondsHalfToEvenOnTheClock) {
    FakeServices fakes;
    Misc_Sleep(0.0625f);
    Misc_Sleep(1.5f);
    Misc_Sleep(0.0f);
    Misc_Sleep(-1.0f);
    // Zero and negative times never reach the clock, so four calls leave two entries.
    ASSERT_EQ(fakes.clock.Sleeps().size(), 2u);
    EXPECT_EQ(fakes.clock.Sleeps()[0], 62);
    EXPECT_EQ(fakes.clock.Sleeps()[1], 1500);
    EXPECT_DOUBLE_EQ(fakes.clock.Elapsed(), 1.562);
}

TEST(MiscSmall, FileNameFromPath) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\tuning\\car.bin", "car.bin"},
        {"/home/u/maps/car.bin", "car.bin"},
        {"car.bin", "car.bin"},
        {"C:\\tuning\\", ""},
        {"/home/u/mixed\\name.bin", "name.bin"},
        {"", ""},
    };
    // The later of the two kinds of separator decides, and a path ending in one gives an empty
    // name.
    for (const auto& [path, name] : cases) EXPECT_EQ(Misc_FileNameFromPath(path), QString(name)) << path;
}

TEST(MiscSmall, OnlyLh23AndEzkAreReachedThroughAPem) {
    const std::pair<int16_t, int32_t> cases[] = {{0, 0}, {1, 2}, {2, 2}, {3, 0}, {4, 0}, {-1, 0}, {99, 0}};
    for (const auto& [type, mode] : cases) EXPECT_EQ(Misc_IsECUEnabled(type), mode) << type;
}

TEST(MiscSmall, KnockSoundStopsThenPlaysTheLoadedBytes) {
    FakeServices fakes;
    Misc_SetKnockSound(QByteArray("RIFF....WAVE"));
    Misc_PlayKnockSound();
    Misc_PlayKnockSound();
    EXPECT_EQ(fakes.sound.Stops(), 2);
    EXPECT_EQ(fakes.sound.Plays(), 2);
    EXPECT_EQ(fakes.sound.Last(), QByteArray("RIFF....WAVE"));
    // The loaded bytes outlive this test, so they are cleared for those that follow.
    Misc_SetKnockSound({});
}

}  // namespace
