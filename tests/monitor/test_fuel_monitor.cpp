// The fuel-system monitor's logic: its live list for each fuel image, the
// frames each MAF type shows, and the decoding of the records the simulated
// box sends for that list.

#include "device/aux_inputs.h"
#include "monitor/fuel_monitor.h"
#include "monitor_fixture.h"
#include "shared/misc_sensors.h"
#include "shared/throttle_state.h"

#include <QLocale>

namespace {

const QString kDegC = QStringLiteral(" \u00BAC");
const QString kDegF = QStringLiteral(" \u00BAF");

class FuelMonitorTest : public MonitorTest {
protected:
    FuelMonitorTest() {
        QLocale::setDefault(QLocale::c());
        image = Base("QVL_D");
        // The CO pot's centre and scale.
        EXPECT_TRUE(image->WriteByte(image->GetEPROMAddress(7), 128));
        EXPECT_TRUE(image->WriteByte(image->GetEPROMAddress(8), 100));
        Monitor_WidebandLaw();  // the A/F ratio is the raw reading / 1000
    }

    void Engine() { Monitor_FuelEngine(box, *image); }

    FuelMonitorView Read() { return FuelMonitor_Decode(*image, Sample(FuelMonitor_List(*image))); }

    std::shared_ptr<EPROM> image;
};

// The texts that show no data, bars at 0 and 1470, nothing highlighted.
void ExpectNoData(const FuelMonitorView& v) {
    EXPECT_EQ(v.rpm, "-");
    EXPECT_EQ(v.rpmBar, 0);
    EXPECT_EQ(v.maf, "-");
    EXPECT_EQ(v.mafPercent, "-");
    EXPECT_FALSE(v.mafFullLoad);
    EXPECT_EQ(v.mafVoltage, "- V");
    EXPECT_EQ(v.coolantC, "-" + kDegC);
    EXPECT_EQ(v.coolantF, "-" + kDegF);
    EXPECT_EQ(v.injInterval, "-");
    EXPECT_EQ(v.injPW, "- ms");
    EXPECT_EQ(v.injDC, "-");
    EXPECT_EQ(v.batt, "- V");
    EXPECT_EQ(v.afr, "-");
    EXPECT_EQ(v.eqr, "-");
    EXPECT_EQ(v.afrBar, 1470);
    EXPECT_EQ(v.throttle, INDICATOR_NONE);
    EXPECT_EQ(v.flappy, INDICATOR_NONE);
    EXPECT_EQ(v.coPot, "- ms");
    EXPECT_EQ(v.coPotPercent, "-");
    EXPECT_EQ(v.o2Trim, "-");
    EXPECT_EQ(v.o2Sensor, "-");
    EXPECT_EQ(v.idleStabilizer, "-");
    EXPECT_EQ(v.o2Adapt[0], "-");
    EXPECT_EQ(v.o2Adapt[1], "-");
    EXPECT_FALSE(v.resetEnabled);
}

}  // namespace

TEST_F(FuelMonitorTest, ListOfAnLH23ImageByMafType) {
    // Validity, period, air flow, converter byte, coolant, then the four
    // status bytes and the rest; "MAP" and "TPS" add the multiplexed bytes.
    const QByteArray standard = QByteArray::fromHex("11 1d 48 c5 c7 25 2d 2d 27 bc 59 0b 29 2c c3 4d c6 34 e4 ed 05 06 07 08");
    const QByteArray sizes = QByteArray::fromHex("01 03 02 01 01 01 01 01 01 02 01 02 01 01 01 02 01 02 03 03 02 02 02 02");
    LiveVariableList list = FuelMonitor_List(*image);
    EXPECT_EQ(list.addresses.toHex(' '), standard.toHex(' '));
    EXPECT_EQ(list.sizes.toHex(' '), sizes.toHex(' '));
    EXPECT_EQ(list.RecordSize(), 39);

    for (const char* name : {"QVL_D-MAP", "QVL_D-TPS-GT"}) {
        SCOPED_TRACE(name);
        image = Base(name);
        list = FuelMonitor_List(*image);
        ASSERT_EQ(list.Count(), 27);
        // Coolant from RAM variable 19, then barometric, air temperature and 0xF77F.
        EXPECT_EQ(list.addresses.mid(4, 4).toHex(' '), QByteArray("fc fd fe ff"));
        EXPECT_EQ(list.addresses.mid(8), standard.mid(5));
        EXPECT_EQ(list.RecordSize(), 42);
    }
}

TEST_F(FuelMonitorTest, ListsOfOtherImages) {
    // LH 2.2: box sources only.
    auto lh22 = std::make_shared<EPROM>();
    EPROMTestAccess::SetVariant(*lh22, IMAGEVARIANT_LH22_EURO);
    const LiveVariableList list = FuelMonitor_List(*lh22);
    EXPECT_EQ(list.addresses.toHex(' '), QByteArray("01 03 0c 0d 04 05 0b 06 07 05 06 07 08"));
    EXPECT_EQ(list.sizes.toHex(' '), QByteArray("01 03 03 01 02 02 02 02 02 02 02 02 02"));
    // No list at all for an image that is no fuel image the page is shown for.
    EXPECT_EQ(FuelMonitor_List(EPROM()).Count(), 0);
    EXPECT_EQ(FuelMonitor_List(*Base("EZK_D-S4")).Count(), 0);
}

TEST_F(FuelMonitorTest, ListBuilderMapsEveryAddressToTheBoxsByte) {
    // Fuel-side RAM from 0xF700 on is known to the box by another byte; bit
    // variables by the byte that holds them; the aux inputs come last.
    MonitorListBuilder list(*image, Misc_LHRamAddress);
    list.Add(0x11, 1);
    list.Add(0xF746, 1);
    list.Ram(3, 2);  // 0xF73C
    list.Bit(4);     // bit 0x66: byte 0x2C
    EXPECT_EQ(list.List().addresses.toHex(' '), QByteArray("11 c6 bc 2c"));
    EXPECT_EQ(list.List().sizes.toHex(' '), QByteArray("01 01 02 01"));
    const LiveVariableList withAux = list.WithAuxInputs();
    EXPECT_EQ(withAux.addresses.toHex(' '), QByteArray("11 c6 bc 2c 05 06 07 08"));
    EXPECT_EQ(withAux.RecordSize(), 13);
    EXPECT_EQ(list.List().Count(), 4);
}

TEST_F(FuelMonitorTest, FramesByMafType) {
    struct Case {
        const char* image;
        const char* caption;
        bool baro, airTemp;
    };
    const Case cases[] = {
        {"QVL_D", "MAF signal", false, false},
        {"QVL_D-RANGEMAF", "MAF signal", false, false},
        {"QVL_D-TPS-GT", "TPS signal", true, true},
        {"QVL_D-MAP", "MAP signal", false, true},
    };
    for (const Case& c : cases) {
        const FuelMonitorFrames f = FuelMonitor_Frames(Base(c.image)->LH23EZK_GetMAFType());
        EXPECT_EQ(f.signalCaption, QLatin1String(c.caption)) << c.image;
        EXPECT_EQ(f.baro, c.baro) << c.image;
        EXPECT_EQ(f.airTemp, c.airTemp) << c.image;
    }
    EXPECT_EQ(FuelMonitor_Frames(QString()).signalCaption, QStringLiteral("MAF signal"));
}

TEST_F(FuelMonitorTest, EngineSpeedFromThePeriod) {
    struct Case {
        int32_t period, rpm;
    };
    const Case cases[] = {
        {7500, 2000}, {15000, 1000},
        // The revolution time is held in single precision (0.6 becomes
        // 0.60000002) before the whole speed is taken: 99, not 100.
        {150000, 99},
        // The quotient is single too, so this exact speed shows exactly.
        {3000, 5000},
        {6000, 2500},
        {0, 0}, {0x7FFFF, 0}, {0xFFFFFF, 0}, {0x7FFFE, 28},
    };
    for (const Case& c : cases) EXPECT_EQ(FuelMonitor_PeriodToRPM(c.period), c.rpm) << c.period;

    // Through the page's decoding, with the bar limited to 7000.
    const EPROM& e = *image;
    Engine();
    Ram(1, e, 1, Live(e, 3000, 3));
    EXPECT_EQ(Read().rpm, "5000");
    Ram(1, e, 1, Live(e, 1500, 3));
    FuelMonitorView v = Read();
    EXPECT_EQ(v.rpm, "10000");
    EXPECT_EQ(v.rpmBar, 7000);
    // A period of 0 shows 0 rpm, and the duty cycle is still worked out with
    // the longest period (about 67 s).
    Ram(1, e, 1, Live(e, 0, 3));
    v = Read();
    EXPECT_EQ(v.rpm, "0");
    EXPECT_EQ(v.rpmBar, 0);
    EXPECT_EQ(v.injDC, "0 %");
}

TEST_F(FuelMonitorTest, EveryValueOfAStandardMafRecord) {
    Engine();
    const FuelMonitorView v = Read();
    EXPECT_EQ(v.rpm, "2000");
    EXPECT_EQ(v.rpmBar, 2000);
    EXPECT_EQ(v.maf, "1000");
    EXPECT_EQ(v.mafPercent, "72 %");  // 1000 / 1389, the divisor from the period
    EXPECT_FALSE(v.mafFullLoad);
    EXPECT_EQ(v.mafVoltage, "3.87 V");
    // -21 ºC is -5.8 ºF, shown rounded down.
    EXPECT_EQ(v.coolantC, "-21" + kDegC);
    EXPECT_EQ(v.coolantF, "-6" + kDegF);
    EXPECT_FALSE(v.baro || v.airTempC || v.airTempF || v.vref);
    EXPECT_EQ(v.injInterval, "Enhanced duty cycle");
    EXPECT_EQ(v.injPW, "1.60 ms");
    EXPECT_EQ(v.injDC, "5 %");
    EXPECT_EQ(v.batt, "12.7 V");
    EXPECT_EQ(v.afr, "14.70");
    EXPECT_EQ(v.eqr, "1.00");
    EXPECT_EQ(v.afrBar, 1470);
    EXPECT_EQ(v.throttle, THROTTLE_IDLE);
    EXPECT_EQ(v.flappy, FLAPPY_OPEN);
    EXPECT_EQ(v.coPot, "0.05 ms");
    EXPECT_EQ(v.coPotPercent, "+7.9 %");
    EXPECT_EQ(v.o2Trim, "+0.8 %");
    EXPECT_EQ(v.o2Sensor, "RICH");
    EXPECT_EQ(v.idleStabilizer, "26.7 %");
    EXPECT_EQ(v.o2Adapt[0], "0.0 %");
    EXPECT_EQ(v.o2Adapt[1], "+6.3 %");
    EXPECT_TRUE(v.resetEnabled);
    for (const auto& aux : v.aux) EXPECT_FALSE(aux);  // every aux input disabled
}

TEST_F(FuelMonitorTest, WordsFollowTheByteOrderOfTheFuelImage) {
    // Loading an ignition image of the other layout changes nothing here.
    Engine();
    Misc_SetByteOrder(false);
    EXPECT_EQ(Read().injPW, "1.60 ms");
}

TEST_F(FuelMonitorTest, MapAndTpsImagesReadTheirMultiplexedBytes) {
    for (const char* name : {"QVL_D-MAP", "QVL_D-TPS-GT"}) {
        SCOPED_TRACE(name);
        image = Base(name);
        const bool map = QLatin1String(name) == QLatin1String("QVL_D-MAP");
        Engine();
        const FuelMonitorView v = Read();
        EXPECT_EQ(v.coolantC, "-21" + kDegC);
        EXPECT_EQ(v.baro, QString::number(Misc_ADCToPressure(150)) + QStringLiteral(" kPa"));
        EXPECT_EQ(v.airTempC, "20" + kDegC);
        EXPECT_EQ(v.airTempF, "68" + kDegF);
        EXPECT_EQ(v.vref, QStringLiteral("Vref=2.50 V, MAF=1000"));
        if (map) {
            // Manifold pressure in kPa, its load against 250 kPa.
            const double kPa = Misc_MAPFromSignal(1000, 128);
            EXPECT_EQ(v.maf, QLocale::c().toString(kPa, 'f', 1) + QStringLiteral(" kPa"));
            EXPECT_EQ(v.mafPercent, QString::number(qRound(kPa / 250 * 100)) + QStringLiteral(" %"));
        } else {
            // TPS: the raw word, a load against 2000.
            EXPECT_EQ(v.maf, "1000");
            EXPECT_EQ(v.mafPercent, "50 %");
        }
        // The fields after the multiplexed bytes are at their places.
        EXPECT_EQ(v.injPW, "1.60 ms");
        EXPECT_EQ(v.o2Adapt[1], "+6.3 %");
    }
}

TEST_F(FuelMonitorTest, FullLoadTurnsTheSignalRed) {
    struct Case {
        const char* image;
        int32_t word;
        bool red;
    };
    const Case cases[] = {
        {"QVL_D", 1319, false},  // 0.9496 of 1389
        {"QVL_D", 1320, true},   // 0.9503
        {"QVL_D-TPS-GT", 1979, false},
        {"QVL_D-TPS-GT", 1980, true},  // 0.99 of 2000
    };
    for (const Case& c : cases) {
        image = Base(c.image);
        Engine();
        Ram(1, *image, 2, Live(*image, c.word, 2));
        EXPECT_EQ(Read().mafFullLoad, c.red) << c.image << " " << c.word;
    }
}

TEST_F(FuelMonitorTest, PulseWidthIsZeroWhileTheEcuCutsFuel) {
    struct Case {
        bool flag1, flag2, flag3;
        const char* pw;
        const char* dc;
    };
    const Case cases[] = {
        {false, false, false, "1.60 ms", "5 %"}, {true, false, false, "0.00 ms", "0 %"},
        {false, true, true, "0.00 ms", "0 %"},   {false, true, false, "1.60 ms", "5 %"},
        {false, false, true, "1.60 ms", "5 %"},
    };
    Engine();
    for (const Case& c : cases) {
        Bit(1, *image, 1, c.flag1);
        Bit(1, *image, 2, c.flag2);
        Bit(1, *image, 3, c.flag3);
        const FuelMonitorView v = Read();
        EXPECT_EQ(v.injPW, QLatin1String(c.pw)) << c.flag1 << c.flag2 << c.flag3;
        EXPECT_EQ(v.injDC, QLatin1String(c.dc)) << c.flag1 << c.flag2 << c.flag3;
    }
    Bit(1, *image, 5, false);
    EXPECT_EQ(Read().injInterval, "Normal duty cycle");
}

TEST_F(FuelMonitorTest, ThrottleFlappyAndO2SensorStates) {
    Engine();
    const std::pair<int, int16_t> throttle[] = {{1, THROTTLE_IDLE}, {0, THROTTLE_CRUISE}, {2, THROTTLE_WOT},
                                                {3, INDICATOR_NONE}, {0x45, THROTTLE_IDLE}};
    for (const auto& [byte, state] : throttle) {
        RamByte(1, *image, 7, byte);
        EXPECT_EQ(Read().throttle, state) << byte;
    }
    Bit(1, *image, 4, false);
    EXPECT_EQ(Read().flappy, FLAPPY_CLOSED);

    const std::pair<int, const char*> sensor[] = {{0x3F, "RICH"}, {0x40, ""}, {0xF4, ""}, {0xF5, "LEAN"}, {0xFF, "LEAN"}};
    for (const auto& [byte, text] : sensor) {
        box.SetRam(1, 0xC6, QByteArray(1, static_cast<char>(byte)));
        EXPECT_EQ(Read().o2Sensor, QLatin1String(text)) << byte;
    }
}

TEST_F(FuelMonitorTest, CoPotAgainstItsCentre) {
    struct Case {
        int32_t centre, scale, value;
        const char* ms;
        const char* percent;
    };
    const Case cases[] = {
        {128, 100, 128, "0.00 ms", "0 %"},
        {128, 100, 118, "-0.05 ms", "-7.8 %"},
        {128, 100, 255, "0.69 ms", "+100.0 %"},
        {128, 100, 0, "-0.70 ms", "-100.0 %"},
        // At its centre the pot shows 0 %, as its 0.00 ms says, also with the
        // centre at either end of its travel.
        {255, 100, 255, "0.00 ms", "0 %"},
        {255, 100, 0, "-1.39 ms", "-100.0 %"},
        {0, 100, 0, "0.00 ms", "0 %"},
        {0, 100, 255, "1.39 ms", "+100.0 %"},
    };
    Engine();
    for (const Case& c : cases) {
        ASSERT_TRUE(image->WriteByte(image->GetEPROMAddress(7), static_cast<uint8_t>(c.centre)));
        ASSERT_TRUE(image->WriteByte(image->GetEPROMAddress(8), static_cast<uint8_t>(c.scale)));
        RamByte(1, *image, 9, c.value);
        const FuelMonitorView v = Read();
        EXPECT_EQ(v.coPot, QLatin1String(c.ms)) << c.centre << " " << c.value;
        EXPECT_EQ(v.coPotPercent, QLatin1String(c.percent)) << c.centre << " " << c.value;
    }
}

TEST_F(FuelMonitorTest, AirFuelRatioAndItsBar) {
    struct Case {
        int32_t raw;
        const char* afr;
        const char* eqr;
        int32_t bar;
    };
    const Case cases[] = {
        {14700, "14.70", "1.00", 1470},  // 14.7 in single precision times 100 is 1470
        {12250, "12.25", "1.20", 1225},
        {20000, "20.00", "0.74", 1700},  // the bar stops at its ends
        {5000, "5.00", "2.94", 900},
        // No ratio above 0: neither it nor the equivalence ratio is shown.
        {0, "-", "-", 1470},
    };
    Engine();
    for (const Case& c : cases) {
        box.SetAnalog(0, static_cast<uint16_t>(c.raw));
        const FuelMonitorView v = Read();
        EXPECT_EQ(v.afr, QLatin1String(c.afr)) << c.raw;
        EXPECT_EQ(v.eqr, QLatin1String(c.eqr)) << c.raw;
        EXPECT_EQ(v.afrBar, c.bar) << c.raw;
    }
    // A law that gives a negative ratio.
    Monitor_WidebandLaw(-5, 15);
    box.SetAnalog(0, 0);
    const FuelMonitorView v = Read();
    EXPECT_EQ(v.afr, "-");
    EXPECT_EQ(v.eqr, "-");
    EXPECT_EQ(v.afrBar, 1470);
}

TEST_F(FuelMonitorTest, AuxInputsKeepTheirPlacesWhenOneIsDisabled) {
    Engine();
    for (int16_t input : {1, 3}) {
        AuxInputs_SetEnabled(input, true);
        AuxInputs_InsertLawRow(input, 0, 0);
        AuxInputs_InsertLawRow(input, 5, 100);
        AuxInputs_SetUnit(input, QStringLiteral("psi"));
        AuxInputs_SetDecimals(input, 1);
    }
    box.SetAnalog(2, 16384);  // aux 1: 1.25 V
    box.SetAnalog(3, 65535);  // aux 2, disabled
    box.SetAnalog(4, 32768);  // aux 3: 2.5 V
    const FuelMonitorView v = Read();
    EXPECT_EQ(v.aux[0], QStringLiteral("25.0 psi"));
    EXPECT_FALSE(v.aux[1]);
    EXPECT_EQ(v.aux[2], QStringLiteral("50.0 psi"));
    EXPECT_FALSE(v.aux[3]);
    // Without data an enabled input shows "-", a disabled one keeps its text.
    const FuelMonitorView none = FuelMonitor_Decode(*image, QByteArray());
    EXPECT_EQ(none.aux[0], QStringLiteral("-"));
    EXPECT_FALSE(none.aux[1]);
}

TEST_F(FuelMonitorTest, NoDataShowsDashesEverywhere) {
    Engine();
    // Nothing came.
    ExpectNoData(FuelMonitor_Decode(*image, QByteArray()));
    // The box answered, but the ECU gave no data: the first byte is 0.
    QByteArray record = Sample(FuelMonitor_List(*image));
    ASSERT_EQ(record.size(), 39);
    record[0] = 0;
    ExpectNoData(FuelMonitor_Decode(*image, record));
    // A missing record as the frame stands it in: zero bytes.
    ExpectNoData(FuelMonitor_Decode(*image, QByteArray(101, '\0')));
    // The fuel ECU is not running.
    box.PEM(1).present = false;
    box.SetIgnition(false);
    services.clock.Advance(0.5);
    box.SetIgnition(true);
    services.clock.Advance(1.0);
    ExpectNoData(Read());
}

TEST_F(FuelMonitorTest, AShortRecordIsNeverReadPastItsEnd) {
    Engine();
    const QByteArray record = Sample(FuelMonitor_List(*image));
    ASSERT_EQ(record.size(), 39);
    // Cut after the battery byte (validity 1, period 3, air flow 3, coolant
    // 1, status 4, pulse width 2, battery 1 = 15 bytes): what follows is missing.
    const FuelMonitorView v = FuelMonitor_Decode(*image, record.left(15));
    EXPECT_EQ(v.rpm, "2000");
    EXPECT_EQ(v.injPW, "1.60 ms");
    EXPECT_EQ(v.batt, "12.7 V");
    EXPECT_EQ(v.afr, "-");
    EXPECT_EQ(v.throttle, INDICATOR_NONE);
    EXPECT_EQ(v.o2Adapt[1], "-");
    EXPECT_FALSE(v.resetEnabled);
    // A field cut in the middle is missing as a whole.
    EXPECT_EQ(FuelMonitor_Decode(*image, record.left(3)).rpm, "-");
    // Every length up to the whole record decodes.
    for (qsizetype n = 0; n <= record.size(); ++n) {
        const QByteArray cut = record.left(n);  // a copy of its own, so a read past it would be caught
        EXPECT_EQ(FuelMonitor_Decode(*image, cut).resetEnabled, n >= 31) << n;  // the aux words are last
    }
}

TEST_F(FuelMonitorTest, O2AdaptationShownUnlessTheImageSwitchesItOff) {
    const int32_t at = image->GetEPROMAddress(28);
    ASSERT_TRUE(image->WriteByte(at, 0x7F));
    EXPECT_TRUE(FuelMonitor_O2AdaptationEnabled(*image));
    ASSERT_TRUE(image->WriteByte(at, 0x80));
    EXPECT_FALSE(FuelMonitor_O2AdaptationEnabled(*image));
}

TEST_F(FuelMonitorTest, FiltersSentWithTheList) {
    AuxInputs_SetEnabled(2, true);
    AuxInputs_SetFilter(2, 4);
    box.ClearJournal();
    FuelMonitor_SendFilters(*image);
    // Inputs 1 to 4 on channels 2 to 5, then the enabled input once more.
    EXPECT_EQ(box.CountRequests(QByteArray("f", 1)), 5);
    EXPECT_EQ(box.ChannelFilter(3), 4);

    auto lh22 = std::make_shared<EPROM>();
    EPROMTestAccess::SetVariant(*lh22, IMAGEVARIANT_LH22_EURO);
    box.ClearJournal();
    FuelMonitor_SendFilters(*lh22);
    // The LH 2.2 presets follow on channels 1 to 4; the enabled input last.
    EXPECT_EQ(box.CountRequests(QByteArray("f", 1)), 9);
    EXPECT_EQ(box.ChannelFilter(1), 2);
    EXPECT_EQ(box.ChannelFilter(3), 4);
}
