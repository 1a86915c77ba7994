// The ignition-system monitor's logic: its live list for each ignition
// image, and the decoding of the records the simulated box sends for it.

#include "device/aux_inputs.h"
#include "monitor/ign_monitor.h"
#include "monitor_fixture.h"
#include "shared/misc_sensors.h"
#include "shared/throttle_state.h"

#include <QLocale>

namespace {

const QString kDeg = QStringLiteral(" \u00BA");

class IgnMonitorTest : public MonitorTest {
protected:
    // The default locale holds for the whole process, and the expected texts have a decimal point
    // ("21.1"), so it is fixed to the C locale before anything is decoded.
    IgnMonitorTest() {
        QLocale::setDefault(QLocale::c());
        image = Base("EZK_D-S4");
        Monitor_WidebandLaw();  // the A/F ratio is the raw reading / 1000
    }

    void Engine() { Monitor_IgnEngine(box, *image); }
    // The list is built anew at each call, so a change of the box's RAM or of the image's revision
    // byte takes effect at the next Read(). Sampling and decoding must get the same image, because
    // the record carries no description of its own layout.
    IgnMonitorView Read() { return IgnMonitor_Decode(*image, Sample(IgnMonitor_List(*image))); }
    // The image of an older revision, without knock retard per cylinder.
    void Revision(int16_t revision) { ASSERT_TRUE(image->WriteByte(0x3FE5, static_cast<uint8_t>(revision))); }

    std::shared_ptr<EPROM> image;
};

// Missing values differ from measured ones: the knock count is -1 and not 0, and the lamps are
// Off, not Green, which stands for a fault flag read as clear. The speed bar is an exception,
// being 0 for a stopped engine too.
void ExpectNoData(const IgnMonitorView& v) {
    EXPECT_EQ(v.rpm, "-");
    EXPECT_EQ(v.rpmBar, 0);
    EXPECT_EQ(v.advance, "-");
    EXPECT_EQ(v.load, "-");
    EXPECT_EQ(v.coding, INDICATOR_NONE);
    EXPECT_EQ(v.throttle, INDICATOR_NONE);
    EXPECT_EQ(v.coolantC, QStringLiteral("- \u00BAC"));
    EXPECT_EQ(v.coolantF, QStringLiteral("- \u00BAF"));
    EXPECT_EQ(v.knockCounter, -1);
    EXPECT_EQ(v.eqr, "-");
    EXPECT_EQ(v.afr, "-");
    EXPECT_EQ(v.gearbox, INDICATOR_NONE);
    EXPECT_EQ(v.gearSelector, INDICATOR_NONE);
    EXPECT_EQ(v.batt, "- V");
    for (const QString& r : v.knockRetard) EXPECT_EQ(r, "-");
    for (const FaultLamp l : v.lamps) EXPECT_EQ(l, FaultLamp::Off);
}

}  // namespace

TEST_F(IgnMonitorTest, ListOfAnEzkImageByRevision) {
    LiveVariableList list = IgnMonitor_List(*image);
    // The two arrays run in parallel: the size at a position tells how many bytes are read for the
    // address at that position. Bytes 0 to 14 of the record come from the first 13 entries, the
    // nine-byte knock-retard block fills bytes 15 to 23, seven flag bytes fill 24 to 30, and four
    // aux words end it at 39.
    EXPECT_EQ(list.addresses.toHex(' '), QByteArray("12 6a 54 7b 41 22 22 39 86 0b 20 22 38 02 26 26 25 25 25 25 22 05 06 07 08"));
    EXPECT_EQ(list.sizes.toHex(' '), QByteArray("01 02 01 01 01 01 01 01 01 02 01 01 01 09 01 01 01 01 01 01 01 02 02 02 02"));
    EXPECT_EQ(list.RecordSize(), 39);
    EXPECT_EQ(IgnMonitor_RevisionWarning(*image), QString());

    // Before revision 2 the ECU keeps no retard per cylinder: a placeholder byte.
    Revision(1);
    list = IgnMonitor_List(*image);
    // The count stays 25 because the placeholder keeps the entry's position; only its size drops
    // from 9 to 1, which makes the record 39 - 8 = 31 bytes. A wrong count ends the test here,
    // before position 13 is accessed.
    ASSERT_EQ(list.Count(), 25);
    EXPECT_EQ(static_cast<uint8_t>(list.addresses.at(13)), 0x7F);
    EXPECT_EQ(list.sizes.at(13), 1);
    EXPECT_EQ(list.RecordSize(), 31);
    EXPECT_EQ(IgnMonitor_RevisionWarning(*image),
              QStringLiteral("Knock retard display is supported on revision 2 and newer EPROMs. The current EPROM revision "
                             "is an older revision. You can use File - New to create a new EPROM."));
}

TEST_F(IgnMonitorTest, ListsOfOtherImages) {
    auto ezf = std::make_shared<EPROM>();
    EPROMTestAccess::SetVariant(*ezf, IMAGEVARIANT_EZF);
    const LiveVariableList list = IgnMonitor_List(*ezf);
    // The sizes add up to 26 bytes: validity, a five-byte entry holding period and delay together,
    // and ten words, the last four of them for the aux inputs.
    EXPECT_EQ(list.addresses.toHex(' '), QByteArray("01 0f 09 06 07 05 08 0b 05 06 07 08"));
    EXPECT_EQ(list.sizes.toHex(' '), QByteArray("01 05 02 02 02 02 02 02 02 02 02 02"));
    EXPECT_EQ(IgnMonitor_RevisionWarning(*ezf), QString());
    EXPECT_EQ(IgnMonitor_List(EPROM()).Count(), 0);
    EXPECT_EQ(IgnMonitor_List(*Base("QVL_D")).Count(), 0);
}

TEST_F(IgnMonitorTest, EveryValueOfAnEzkRecord) {
    Engine();
    const IgnMonitorView v = Read();
    EXPECT_EQ(v.rpm, "2667");
    EXPECT_EQ(v.rpmBar, 2667);
    EXPECT_EQ(v.advance, "21.1" + kDeg);  // 22.5 less 90.5 us at 2667 rpm (1.45 degrees)
    EXPECT_EQ(v.load, "50 %");
    EXPECT_EQ(v.coding, 1);
    EXPECT_EQ(v.throttle, THROTTLE_CRUISE);
    EXPECT_EQ(v.coolantC, QStringLiteral("80 \u00BAC"));
    EXPECT_EQ(v.coolantF, QStringLiteral("176 \u00BAF"));
    EXPECT_EQ(v.knockCounter, 42);
    // An EZK count is delivered as a number and the text stays unset. For an EZF image it is the
    // other way round: the number is -1 and the text is "-".
    EXPECT_FALSE(v.knockCountText);
    EXPECT_EQ(v.afr, "14.70");
    EXPECT_EQ(v.eqr, "1.00");
    EXPECT_EQ(v.gearbox, GEARBOX_AUTO);
    EXPECT_EQ(v.gearSelector, GEAR_DRIVE);
    EXPECT_EQ(v.batt, "12.8 V");
    // Cylinders 1..8 sit at positions 7, 4, 6, 1, 2, 3, 5, 8; a step is 0.375 degrees.
    const char* retard[] = {"21.0", "12.0", "18.0", "3.0", "6.0", "9.0", "15.0", "24.0"};
    // Cylinder 1 takes position 7 of the frame, where 56 steps of 0.375 give 21.0 degrees. The
    // message counts cylinders from 1, the array from 0.
    for (size_t c = 0; c < 8; ++c) EXPECT_EQ(v.knockRetard[c], QLatin1String(retard[c]) + kDeg) << c + 1;
    for (const FaultLamp l : v.lamps) EXPECT_EQ(l, FaultLamp::Green);
    EXPECT_EQ(v.airTempC, "-");
    EXPECT_EQ(v.airTempF, "-");
}

TEST_F(IgnMonitorTest, SpeedAdvanceAndLoad) {
    Engine();
    // Period 0: speed 0, the advance is still shown (without the delay).
    Ram(2, *image, 1, Live(*image, 0, 2));
    IgnMonitorView v = Read();
    EXPECT_EQ(v.rpm, "0");
    EXPECT_EQ(v.rpmBar, 0);
    EXPECT_EQ(v.advance, "22.5" + kDeg);
    // The bar stops at 7000.
    Ram(2, *image, 1, Live(*image, 300, 2));
    // Speed falls as the period grows, so this short period gives 8889 rpm. The text shows it in
    // full; just the bar value is limited.
    v = Read();
    EXPECT_EQ(v.rpm, "8889");
    EXPECT_EQ(v.rpmBar, 7000);
    RamByte(2, *image, 3, 255);
    EXPECT_EQ(Read().load, "100 %");
    RamByte(2, *image, 3, 0);
    EXPECT_EQ(Read().load, "0 %");
}

TEST_F(IgnMonitorTest, IndicatorGroups) {
    Engine();
    // Bytes 0, 4 and 8 stand for indexes 0, 1 and 2. A value between the steps (2) and one past
    // the last (12) must select nothing rather than the nearest index.
    const std::pair<int, int16_t> plug[] = {{0, 0}, {4, 1}, {8, 2}, {2, INDICATOR_NONE}, {12, INDICATOR_NONE}};
    for (const auto& [byte, index] : plug) {
        RamByte(2, *image, 5, byte);
        EXPECT_EQ(Read().coding, index) << byte;
    }
    struct Throttle {
        bool idle, full;
        int16_t state;
    };
    const Throttle throttle[] = {{true, false, THROTTLE_IDLE}, {false, false, THROTTLE_CRUISE},
                                 {false, true, THROTTLE_WOT}, {true, true, INDICATOR_NONE}};
    // Both flags are written for every row, so nothing is left over from the row before. With both
    // set the switches contradict each other, and no position is shown.
    for (const Throttle& t : throttle) {
        Bit(2, *image, 1, t.idle);
        Bit(2, *image, 2, t.full);
        EXPECT_EQ(Read().throttle, t.state) << t.idle << t.full;
    }
    struct Gear {
        bool automatic, selector;
        int16_t gearbox, gear;
    };
    const Gear gears[] = {{true, false, GEARBOX_AUTO, GEAR_PARK_NEUTRAL},
                          {true, true, GEARBOX_AUTO, GEAR_DRIVE},
                          // A manual gearbox has no selector, whatever its flag says.
                          {false, true, GEARBOX_MANUAL, INDICATOR_NONE},
                          {false, false, GEARBOX_MANUAL, INDICATOR_NONE}};
    for (const Gear& g : gears) {
        Bit(2, *image, 15, g.automatic);
        Bit(2, *image, 16, g.selector);
        const IgnMonitorView v = Read();
        EXPECT_EQ(v.gearbox, g.gearbox) << g.automatic << g.selector;
        EXPECT_EQ(v.gearSelector, g.gear) << g.automatic << g.selector;
    }
}

TEST_F(IgnMonitorTest, FaultLampsInListOrder) {
    Engine();
    // The position in this array is the lamp's index. The flags are not contiguous: lamp 6 uses
    // 14, not 9.
    const int16_t bits[] = {3, 4, 5, 6, 7, 8, 14};
    // One fault is set at a time and all seven lamps are compared, so two swapped lamps would show
    // up. The flag has to be cleared again at the end of the pass, or the next one would find two
    // red lamps.
    for (size_t k = 0; k < 7; ++k) {
        Bit(2, *image, bits[k], true);
        const IgnMonitorView v = Read();
        for (size_t j = 0; j < 7; ++j) EXPECT_EQ(v.lamps[j], j == k ? FaultLamp::Red : FaultLamp::Green) << k << " " << j;
        Bit(2, *image, bits[k], false);
    }
    EXPECT_EQ(IgnMonitor_FaultCaptions()[0], QStringLiteral("Knock sensor signal absent (front knock sensor)"));
    EXPECT_EQ(IgnMonitor_FaultCaptions()[6], QStringLiteral("Ignition retarded"));
}

TEST_F(IgnMonitorTest, KnockRetardFrame) {
    Engine();
    // The marker one place on: the frame is turned back before it is read;
    // 255 reads as no retard.
    box.SetRam(2, 0x02, QByteArray::fromHex("c6 40 08 10 18 20 28 30 ff"));
    IgnMonitorView v = Read();
    // Turned back: 63 08 10 18 20 28 30 00 40 (the 255 became 0 first).
    const char* retard[] = {"0.0", "12.0", "18.0", "3.0", "6.0", "9.0", "15.0", "24.0"};
    // Cylinder 1 reads position 7, which holds the 0 made from 255, and cylinder 8 reads position
    // 8, where the 0x40 that followed the marker has ended up: 64 steps, 24.0 degrees.
    for (size_t c = 0; c < 8; ++c) EXPECT_EQ(v.knockRetard[c], QLatin1String(retard[c]) + kDeg) << c + 1;
    // No marker: no retard anywhere.
    box.SetRam(2, 0x02, QByteArray::fromHex("00 40 08 10 18 20 28 30 38"));
    v = Read();
    // None of the eight values sent is 0, so 0.0 here can only come from the frame being rejected.
    // It is still a reading, unlike the "-" of an image without the block.
    for (size_t c = 0; c < 8; ++c) EXPECT_EQ(v.knockRetard[c], "0.0" + kDeg) << c + 1;
}

TEST_F(IgnMonitorTest, AnOlderRevisionShowsEverythingButTheRetard) {
    Engine();
    Revision(1);
    const IgnMonitorView v = Read();
    for (const QString& r : v.knockRetard) EXPECT_EQ(r, "-");
    // The fields after the placeholder byte are at their places.
    EXPECT_EQ(v.batt, "12.8 V");
    // In a full record this flag is byte 30; with the placeholder it moves to byte 22. A decoder
    // that still skipped nine bytes would miss it.
    Bit(2, *image, 14, true);
    EXPECT_EQ(Read().lamps[6], FaultLamp::Red);
    EXPECT_EQ(Read().rpm, "2667");
}

TEST_F(IgnMonitorTest, NoDataAndShortRecords) {
    Engine();
    ExpectNoData(IgnMonitor_Decode(*image, QByteArray()));
    // Length does not make a record valid: this one is longer than 39 bytes, but its first byte,
    // the validity byte, is 0.
    ExpectNoData(IgnMonitor_Decode(*image, QByteArray(101, '\0')));
    QByteArray record = Sample(IgnMonitor_List(*image));
    ASSERT_EQ(record.size(), 39);
    record[0] = 0;
    ExpectNoData(IgnMonitor_Decode(*image, record));

    record[0] = 1;
    // Cut inside the knock-retard block: it and what follows are missing.
    const IgnMonitorView v = IgnMonitor_Decode(*image, record.left(20));
    EXPECT_EQ(v.batt, "12.8 V");
    EXPECT_EQ(v.knockRetard[0], "-");
    EXPECT_EQ(v.lamps[0], FaultLamp::Off);
    // Every length from empty to complete is decoded, so each possible cut is covered. Lamp 6
    // depends on byte 30 and therefore appears from 31 bytes on.
    for (qsizetype n = 0; n <= record.size(); ++n) {
        const QByteArray cut = record.left(n);
        EXPECT_EQ(IgnMonitor_Decode(*image, cut).lamps[6] != FaultLamp::Off, n >= 31) << n;
    }
}

TEST_F(IgnMonitorTest, AuxInputsAfterTheLamps) {
    Engine();
    AuxInputs_SetEnabled(4, true);
    AuxInputs_InsertLawRow(4, 0, 0);
    AuxInputs_InsertLawRow(4, 5, 5);
    AuxInputs_SetDecimals(4, 2);
    AuxInputs_SetUnit(4, QStringLiteral("V"));
    // The law maps 0 to 0 and 5 to 5, so the text gives the voltage itself: half of the 16-bit
    // range is 2.50 V. Input 4 is read from analog channel 5 and lands in aux[3], as the view
    // counts from 0.
    box.SetAnalog(5, 32768);
    const IgnMonitorView v = Read();
    EXPECT_FALSE(v.aux[0]);
    EXPECT_EQ(v.aux[3], QStringLiteral("2.50 V"));
}

TEST_F(IgnMonitorTest, FiltersSentWithTheList) {
    // The count covers everything in the journal, so it is emptied before each call to leave just
    // the requests of that call.
    box.ClearJournal();
    IgnMonitor_SendFilters(*image);
    EXPECT_EQ(box.CountRequests(QByteArray("f", 1)), 4);
    auto ezf = std::make_shared<EPROM>();
    EPROMTestAccess::SetVariant(*ezf, IMAGEVARIANT_EZF);
    box.ClearJournal();
    IgnMonitor_SendFilters(*ezf);
    EXPECT_EQ(box.CountRequests(QByteArray("f", 1)), 9);
    EXPECT_EQ(box.ChannelFilter(6), 1);
}

TEST_F(IgnMonitorTest, AnEzfImageShowsNoKnockCount) {
    auto ezf = std::make_shared<EPROM>();
    EPROMTestAccess::SetVariant(*ezf, IMAGEVARIANT_EZF);
    // The record is marked valid and is longer than the 26 bytes of the EZF layout, so the dashes
    // do not come from missing data but from the layout having no such fields.
    const IgnMonitorView v = IgnMonitor_Decode(*ezf, QByteArray(40, '\1'));
    EXPECT_EQ(v.knockCountText, QStringLiteral("-"));
    EXPECT_EQ(v.knockCounter, -1);
    EXPECT_EQ(v.batt, "- V");
}
