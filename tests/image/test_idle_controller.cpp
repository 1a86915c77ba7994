// The idle-controller area and the exchange of the controller against a
// built-in base image, block by block, with the running PEM answering,
// failing, or not reached at all.

#include "base_image.h"
#include "device/comms_long_operation.h"
#include "image/idle_controller_exchange.h"
#include "image_fixture.h"

namespace {

// Both ends are inclusive, hence the + 1: 0x177F - 0x11B6 + 1 = 1482 bytes. The parameters take
// the last 48 of them, from 0x1750 on.
constexpr int32_t AREA_START = 0x11B6;
constexpr int32_t AREA_END = 0x177F;
constexpr int32_t AREA_SIZE = AREA_END - AREA_START + 1;

TEST_F(ImageTest, IdleControllerAreaBoundariesAreFixed) {
    // An empty image, a base image and an ignition image must all give the same addresses, so the
    // getters may not depend on what is loaded.
    for (const EPROM& e : {EPROM(), LoadBaseEPROM("QVL_D"), Loaded(ImageBuilder().EZK())}) {
        EXPECT_EQ(e.LH23_GetIdleControllerStartAddress(), AREA_START);
        EXPECT_EQ(e.LH23_GetIdleControllerParametersAddress(), 0x1750);
        EXPECT_EQ(e.LH23_GetIdleControllerEndAddress(), AREA_END);
        EXPECT_EQ(e.LH23_GetCustomIdleControllerVersionAddress(), 0x175B);
    }
}

TEST_F(ImageTest, EnhancedControllerVersionReadsErasedAsOne) {
    // Only the erased value 0xFF is special and reads as version 1. Its neighbour 0xFE stays 254,
    // and 0x00 stays 0 rather than being taken for missing.
    for (const auto& [b, version] : {std::pair{0xFF, 1}, std::pair{0xFE, 254}, std::pair{0x00, 0}, std::pair{7, 7}}) {
        EXPECT_EQ(Loaded(ImageBuilder().LH23().Byte(0x175B, b)).LH23_GetCustomIdleControllerVersion(), version);
    }
}

TEST_F(ImageTest, EnhancedControllerIsEightErasedBytesInARow) {
    // Code everywhere in the scanned range first.
    const ImageBuilder code = ImageBuilder().LH23().Fill(0x11B0, 0x1F90 - 0x11B0, 0x00);
    struct Case {
        int32_t from;
        int32_t count;
        bool custom;
    };
    // The cases pin the run length and both ends of the scan. Seven erased bytes are too few. A
    // run from 0x1F79 ends at 0x1F80 and still counts, while one from 0x1F7A ends a byte later and
    // does not. A run from 0x11AF has only seven bytes from 0x11B0 on, so it fails too, but eight
    // from the area's first byte count.
    for (const Case c : {Case{0x1300, 7, false}, Case{0x1300, 8, true}, Case{0x1F79, 8, true}, Case{0x1F7A, 8, false},
                         Case{0x11B0, 7, false}, Case{0x11AF, 8, false}, Case{0x11B6, 8, true}}) {
        EXPECT_EQ(Loaded(ImageBuilder(code).Fill(c.from, c.count, 0xFF)).LH23_HasCustomIdleController(), c.custom)
            << std::hex << c.from << " " << c.count;
    }
}

TEST_F(ImageTest, DetourOutRestoresTheStockBytesWhateverTheyHeld) {
    EPROM e =
        Loaded(ImageBuilder().LH23().Byte(0x3FF6, 0x87).Bytes(0x11B1, {1, 2, 3, 4, 5}).Byte(0x118A, 9).Byte(0x118E, 9));
    ASSERT_TRUE(e.LH23_DisableIdleController());
    EXPECT_EQ(e.GetImage().mid(0x11B1, 5), QByteArray::fromHex("0217800000"));
    ASSERT_TRUE(e.LH23_EnableIdleController());
    EXPECT_EQ(e.GetImage().mid(0x11B1, 5), QByteArray::fromHex("90F719EBF0"));
    EXPECT_EQ(e.ReadByte(0x118A), 0x2B);
    EXPECT_EQ(e.ReadByte(0x118E), 0x27);
}

// ---------------------------------------------------------------- the exchange

class ExchangeTest : public ImageTest {
protected:
    // With live update on, image writes also reach the fake PEM, whose log most of these tests
    // count or replay.
    ExchangeTest() { EPROM_static_SetLiveUpdate(true); }

    static QByteArray Area(const QByteArray& image) { return image.mid(AREA_START, AREA_SIZE); }
    static QByteArray BaseArea(const char* name) { return Area(LoadBaseEPROM(name).GetImage()); }
    // Everything outside the area, with the area blanked.
    static QByteArray Outside(QByteArray image) {
        // The image is taken by value, so only the copy is blanked. The filler has the area's own
        // length, which keeps all later offsets in place for the comparison.
        return image.replace(AREA_START, AREA_SIZE, QByteArray(AREA_SIZE, 0));
    }

    bool Exchange(EPROM& fuel, bool enhanced, bool keep) {
        // The answer must be queued before the call, because the exchange asks its question first.
        // Tests of a refusal or a cancel call IdleController_Exchange directly instead.
        services.prompter.QueueAnswer(MsgAnswer::OK);
        return IdleController_Exchange(fuel, enhanced, keep);
    }
};

// 7 detour bytes in, 93 blocks, 7 detour bytes out.
constexpr size_t DETOUR_WRITES = 7;
// 1482 bytes in blocks of 16 make 92 full blocks (1472 bytes) and a last one of 10. A change to
// the area's size must be carried over here.
constexpr size_t BLOCKS = 93;
constexpr size_t EXCHANGE_WRITES = DETOUR_WRITES + BLOCKS + DETOUR_WRITES;

TEST_F(ExchangeTest, InstallsTheEnhancedControllerBehindTheDetour) {
    EPROM fuel = LoadBaseEPROM("QVL_D");
    const QByteArray before = fuel.GetImage();
    // Tab ticks that run at progress updates must find the box busy.
    int updatesWhileIdle = 0;
    // Counts the updates that find no long operation active, so a single unguarded update makes
    // the total non-zero.
    services.progress.OnUpdate([&] { updatesWhileIdle += Comms_LongOperationActive() ? 0 : 1; });
    ASSERT_TRUE(Exchange(fuel, true, false));
    EXPECT_EQ(updatesWhileIdle, 0);
    EXPECT_FALSE(Comms_LongOperationActive());

    EXPECT_EQ(Area(fuel.GetImage()), BaseArea("QVL_D-ISV"));
    // The detour bytes lie outside the area, so this also proves that they are back to their
    // values from before the exchange.
    EXPECT_EQ(Outside(fuel.GetImage()), Outside(before));
    EXPECT_TRUE(fuel.LH23_HasCustomIdleController());
    EXPECT_EQ(fuel.LH23_GetCustomIdleControllerVersion(), 7);
    EXPECT_TRUE(fuel.HasBeenModified());

    const auto& writes = pem.Writes();
    ASSERT_EQ(writes.size(), EXCHANGE_WRITES);
    // Replaying the logged writes over the old image must give the new one, which shows that the
    // PEM and the image end up identical.
    EXPECT_EQ(ReplayPEM(before, writes), fuel.GetImage());
    for (size_t b = 0; b < BLOCKS; ++b) {
        const PEMWrite& w = writes[DETOUR_WRITES + b];
        // Blocks go in ascending order without gaps. The last, b = 92, starts at 0x11B6 + 1472 =
        // 0x1776 and its 10 bytes end exactly at 0x177F.
        EXPECT_EQ(w.address, AREA_START + 16 * static_cast<int32_t>(b));
        EXPECT_EQ(w.bytes.size(), b + 1 < BLOCKS ? 16 : 10);
        // While a block goes in, the running ECU is kept out of the area.
        const QByteArray pemNow =
            ReplayPEM(before, std::vector<PEMWrite>(writes.begin(), writes.begin() + DETOUR_WRITES + b));
        // The replay stops just before block b, so even at b = 0 all seven detour bytes must
        // already be in the PEM.
        EXPECT_EQ(pemNow.mid(0x11B1, 5), QByteArray::fromHex("0217800000")) << b;
        EXPECT_EQ(static_cast<uint8_t>(pemNow[0x118A]), 0x26);
        EXPECT_EQ(static_cast<uint8_t>(pemNow[0x118E]), 0x22);
    }

    // The question is the only text: a successful exchange shows no closing message.
    EXPECT_EQ(services.prompter.Texts(), QStringList{QString::fromLatin1(IDLE_EXCHANGE_QUESTION)});
    ASSERT_EQ(services.prompter.Messages().size(), 1u);
    EXPECT_EQ(services.prompter.Messages()[0].buttons, MsgButtons::OKCancel);
    EXPECT_EQ(services.prompter.Messages()[0].title, QStringLiteral("Brightmoor"));
    EXPECT_EQ(services.progress.Captions(), QStringList{QStringLiteral("Applying change")});
    // One update more than there are blocks, so the count ends at 1 + 93 = 94.
    EXPECT_EQ(services.progress.Updates(), 1 + static_cast<int>(BLOCKS));
    EXPECT_EQ(services.progress.LastCount(), 94);
    EXPECT_EQ(services.progress.Ends(), 1);
}

TEST_F(ExchangeTest, CancelWritesNothing) {
    EPROM fuel = LoadBaseEPROM("QVL_D");
    const QByteArray before = fuel.GetImage();
    services.prompter.QueueAnswer(MsgAnswer::Cancel);
    EXPECT_FALSE(IdleController_Exchange(fuel, true, false));
    EXPECT_EQ(fuel.GetImage(), before);
    EXPECT_TRUE(pem.Writes().empty());
    EXPECT_EQ(services.progress.Starts(), 0);
}

TEST_F(ExchangeTest, StockControllerComesBackWhateverTheSecondArgument) {
    // The keep flag matters only when the enhanced controller is installed; going back to stock
    // replaces the parameters either way.
    for (bool keep : {false, true}) {
        EPROM fuel = LoadBaseEPROM("QVL_D-ISV");
        const QByteArray before = fuel.GetImage();
        ASSERT_TRUE(Exchange(fuel, false, keep));
        EXPECT_EQ(Area(fuel.GetImage()), BaseArea("QVL_D"));
        EXPECT_EQ(Outside(fuel.GetImage()), Outside(before));
        EXPECT_FALSE(fuel.LH23_HasCustomIdleController());
    }
}

TEST_F(ExchangeTest, KeptParametersGetTheSettingsNewerVersionsAdded) {
    EPROM fuel = LoadBaseEPROM("QVL_D-ISV");
    // A version 1 controller with its hysteresis in the code and parameters of its own.
    for (int32_t a = 0x1750; a <= AREA_END; ++a) fuel.WriteByte(a, static_cast<uint8_t>(a - 0x1750 + 100));
    // Must follow the loop, which put 111 here. Erased, the byte reads as version 1.
    fuel.WriteByte(0x175B, 0xFF);
    fuel.WriteByte(0x1247, 20);
    // Keeping parameters needs an enhanced controller in the image; without one the exchange would
    // be a fresh install and the checks below would test something else.
    ASSERT_TRUE(fuel.LH23_HasCustomIdleController());
    const QByteArray old = fuel.GetImage();
    const QByteArray base = LoadBaseEPROM("QVL_D-ISV").GetImage();

    ASSERT_TRUE(Exchange(fuel, true, true));
    const QByteArray now = fuel.GetImage();
    for (int32_t a = 0x1750; a <= AREA_END; ++a) {
        switch (a) {
        // Neither kept nor left to chance: the pattern had put 110 here, and the upgrade from
        // version 1 must make it 12.
        case 0x175A: EXPECT_EQ(static_cast<uint8_t>(now[a]), 12); break;
        case 0x175B: EXPECT_EQ(static_cast<uint8_t>(now[a]), 7); break;
        case 0x175C:
        case 0x1758:
        case 0x1759:
        case 0x1757: EXPECT_EQ(now[a], base[a]) << std::hex << a; break;
        // All other parameters keep the old image's values.
        default: EXPECT_EQ(now[a], old[a]) << std::hex << a;
        }
    }
    // The code below the parameters comes wholly from the base image, so the 20 written at 0x1247
    // does not survive.
    EXPECT_EQ(now.mid(AREA_START, 0x1750 - AREA_START), base.mid(AREA_START, 0x1750 - AREA_START));
}

TEST_F(ExchangeTest, KeptParametersOfALaterVersionNeedNoDefaults) {
    EPROM fuel = LoadBaseEPROM("QVL_D-ISV");
    fuel.WriteByte(0x175B, 5);
    fuel.WriteByte(0x175A, 3);
    fuel.WriteByte(0x1757, 99);
    fuel.WriteByte(0x1758, 98);
    const QByteArray old = fuel.GetImage();
    ASSERT_TRUE(Exchange(fuel, true, true));
    // From version 5 only the version byte changes, at offset 0x0B (0x175B - 0x1750), and becomes
    // 7. The 3, 99 and 98 set above stay, although a version 1 image gets new values at those
    // addresses.
    EXPECT_EQ(fuel.GetImage().mid(0x1750, 48), old.mid(0x1750, 48).replace(0x0B, 1, QByteArray(1, 7)));
}

TEST_F(ExchangeTest, KeepingParametersWithoutAnEnhancedControllerIsAFreshInstall) {
    EPROM fuel = LoadBaseEPROM("QVL_D");
    ASSERT_TRUE(Exchange(fuel, true, true));
    EXPECT_EQ(Area(fuel.GetImage()), BaseArea("QVL_D-ISV"));
}

TEST_F(ExchangeTest, ABlockConfirmedAtTheTenthAttemptCounts) {
    EPROM fuel = LoadBaseEPROM("QVL_D");
    // Write numbers start at 1, so this is write 12, the fifth block. It fails nine times and the
    // tenth attempt gets through.
    pem.FailWrites(static_cast<int>(DETOUR_WRITES) + 5, 9);
    ASSERT_TRUE(Exchange(fuel, true, false));
    EXPECT_EQ(Area(fuel.GetImage()), BaseArea("QVL_D-ISV"));
    // Failed attempts are logged as well: 107 + 9 = 116.
    EXPECT_EQ(pem.Writes().size(), EXCHANGE_WRITES + 9);
    EXPECT_EQ(services.prompter.Texts().size(), 1);
}

// Whichever write of the exchange fails for good (a block after its ten
// attempts), the image ends as it was and so does the PEM, which is put back
// through the same whole-instruction states.
TEST_F(ExchangeTest, AFailureAtAnyStepLeavesImageAndPEMAsTheyWere) {
    for (size_t step = 1; step <= EXCHANGE_WRITES; ++step) {
        SCOPED_TRACE("write " + std::to_string(step) + " fails");
        EPROM fuel = LoadBaseEPROM("QVL_D");
        const QByteArray before = fuel.GetImage();
        // True for writes 8 to 100. A block has to fail on all its attempts to fail for good,
        // while one failure of a detour byte, on the way in or out, already ends the exchange.
        const bool block = step > DETOUR_WRITES && step <= DETOUR_WRITES + BLOCKS;
        // The fake PEM and the prompter outlive each pass, so old writes and messages would spoil
        // the write numbers and counts below.
        pem.Clear();
        services.prompter.Clear();
        pem.FailWrites(static_cast<int>(step), block ? IDLE_EXCHANGE_ATTEMPTS : 1);

        EXPECT_FALSE(Exchange(fuel, true, false));
        EXPECT_EQ(fuel.GetImage(), before);
        EXPECT_FALSE(fuel.HasBeenModified());
        // The log includes the failed write and the restoring ones, so this holds even if the
        // failed write did reach the PEM.
        EXPECT_EQ(ReplayPEM(before, pem.Writes()), before);
        ASSERT_EQ(services.prompter.Texts().size(), 2);
        EXPECT_EQ(services.prompter.Texts()[1],
                  "Update failed. The EPROM image and the PEM of the LH (fuel) ECU are as they were before the "
                  "change. Please try again after turning ignition off for more than 10 seconds.");
        EXPECT_FALSE(fuel.PEMHoldsPartialChange());
        ASSERT_EQ(services.prompter.Messages().size(), 2u);
        EXPECT_EQ(services.prompter.Messages()[1].title, QStringLiteral("Brightmoor"));
        EXPECT_FALSE(services.progress.Active());
    }
}

TEST_F(ExchangeTest, APEMThatStopsAnsweringKeepsItsDetourAndTheImageIsRestored) {
    EPROM fuel = LoadBaseEPROM("QVL_D");
    const QByteArray before = fuel.GetImage();
    // Fails from write 27, the twentieth block, and for far more writes than the exchange can
    // make, so putting the PEM back fails too.
    pem.FailWrites(static_cast<int>(DETOUR_WRITES) + 20, 100000);
    EXPECT_FALSE(Exchange(fuel, true, false));
    EXPECT_EQ(fuel.GetImage(), before);
    // The failed block's ten attempts, then ten to put it back, then no more.
    EXPECT_EQ(pem.Writes().size(), DETOUR_WRITES + 19 + 10 + 10);
    const QByteArray pemNow =
        ReplayPEM(before, std::vector<PEMWrite>(pem.Writes().begin(), pem.Writes().begin() + DETOUR_WRITES + 19));
    EXPECT_EQ(pemNow.mid(0x11B1, 5), QByteArray::fromHex("0217800000"));
    // Which the message says, and what to do about it.
    EXPECT_TRUE(fuel.PEMHoldsPartialChange());
    ASSERT_FALSE(services.prompter.Texts().isEmpty());
    EXPECT_TRUE(services.prompter.Texts().last().startsWith("Update failed. The PEM of the LH (fuel) ECU may hold "
                                                            "part of the change"));
}

TEST_F(ExchangeTest, WithLiveUpdateOffOnlyTheImageChanges) {
    // Overrides the fixture's setting before the exchange starts. The exchange still succeeds,
    // with the image as its only target.
    EPROM_static_SetLiveUpdate(false);
    EPROM fuel = LoadBaseEPROM("QVL_D");
    ASSERT_TRUE(Exchange(fuel, true, false));
    EXPECT_TRUE(pem.Writes().empty());
    EXPECT_EQ(Area(fuel.GetImage()), BaseArea("QVL_D-ISV"));
}

TEST_F(ExchangeTest, OnlyAStockLayoutLH23ImageIsExchanged) {
    // No image at all, an ignition image, and an image carrying the debug mark: each is turned
    // away before the question, so no answer is queued.
    for (EPROM fuel : {EPROM(), LoadBaseEPROM("EZK_D-S4"), Loaded(ImageBuilder().DebugMark())}) {
        const QByteArray before = fuel.GetImage();
        services.prompter.Clear();
        EXPECT_FALSE(IdleController_Exchange(fuel, true, false));
        EXPECT_EQ(fuel.GetImage(), before);
        EXPECT_EQ(services.prompter.Texts(), QStringList{QString::fromLatin1(IDLE_EXCHANGE_UNAVAILABLE)});
    }
    // Checked once after the loop, since neither the PEM log nor the progress count is cleared
    // between images.
    EXPECT_TRUE(pem.Writes().empty());
    EXPECT_EQ(services.progress.Starts(), 0);
}

}  // namespace
