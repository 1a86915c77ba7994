// The "Ignition parameters" page of an EZF image (a forced variant: image
// identification never yields one) as its user works it: opened without
// writing, the altitude setting read and stored, every click writing its
// bytes into the image, and the vacuum sensor measured on aux input 3.

#include "device/aux_inputs.h"
#include "parameters/frm_tab_parameters_ezf.h"
#include "hidden_pages_fixture.h"
#include "shared/misc_sensors.h"
#include "shared/numbers.h"
#include "support/layout_checks.h"
#include "support/live_page_cases.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

const QString kAmbient = QStringLiteral("Ambient");
const QString kAltitude = QStringLiteral("Altitude");

class EZFParametersTab : public HiddenPageTest<frmTabParametersEZF> {
protected:
    EZFParametersTab() {
        AuxInputs_ResetState();
        Module1_IgnitionEPROM = HiddenPages_EZF();
    }
    ~EZFParametersTab() override { AuxInputs_ResetState(); }

    const EPROM& Ign() const { return *Module1_IgnitionEPROM; }
    QByteArray Calibration() const { return At(Ign(), {0x07F8, 0x07F9, 0x07FC}); }
    void StoreAltitude(const QString& text) { services.settings.SaveSetting(kAmbient, kAltitude, text); }
    // The sensor on aux input 3 at `volts`, as the box reads it.
    void Sensor(double volts) { box.SetAnalog(AuxInputs_GetChannel(3), static_cast<uint16_t>(volts / 5 * 65536)); }
    int Readings() const { return box.CountRequests(QByteArray("a") + char(AuxInputs_GetChannel(3))); }
    // The threshold's vacuum with a calibration byte in the image.
    static QString ThresholdText(int32_t calibrationByte, int32_t value) {
        const auto image = HiddenPages_EZF(std::move(HiddenPages_EZFBytes().Byte(0x07F8, calibrationByte)));
        return EZFIgnitionParameters(*image).ThresholdText(value);
    }
};

struct EZFParametersSetup {
    static void Images() { Module1_IgnitionEPROM = HiddenPages_EZF(); }
    static QStringList GatedNames() {
        return {"udVacSensorAltitude",       "txtVacSensorAltitude_0",     "txtVacSensorAltitude_1",
                "udVacSensorCal",            "txtVacSensorCal",            "cmdVacSensorCal",
                "udHighLoadCruiseThreshold", "txtHighLoadCruiseThreshold", "udEZFAdvChangeInterval",
                "txtEZFAdvChangeInterval",   "udEZFAdvChangeStep",         "txtEZFAdvChangeStep"};
    }
};
using EZFParametersLivePage = ParameterLivePage<frmTabParametersEZF, EZFParametersSetup>;

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(EZFParameters, LivePage, EZFParametersLivePage);

namespace {

// The altitude in metres too: its Up and Down keys step the altitude.
TEST_F(EZFParametersTab, ValueBoxesTakeNoTypingAndTheArrowsStepThem) {
    OpenEditable();
    ExpectValueBoxesTakeNoTyping(*page);
    page->CloseTab();
}

TEST_F(EZFParametersTab, OpeningShowsTheImageAndTheSettingAndWritesNothing) {
    StoreAltitude("1100");
    OpenPage();
    EXPECT_EQ(page->picTab->property("Tag").toString(), "ParametersEZF");
    EXPECT_EQ(page->udVacSensorAltitude->Value(), 1000);
    EXPECT_EQ(page->txtVacSensorAltitude[0]->text(), "1000");
    EXPECT_EQ(page->txtVacSensorAltitude[1]->text(), "305");
    EXPECT_EQ(page->udVacSensorCal->Value(), 0);
    EXPECT_EQ(page->txtVacSensorCal->text(), Num_Format(4.61 + Misc_AltitudeToBaroOffset(1000), "0.00"));
    EXPECT_TRUE(page->lblVacSensorCalByte->isHidden());
    EXPECT_EQ(page->udHighLoadCruiseThreshold->Value(), 128);
    EXPECT_EQ(page->txtHighLoadCruiseThreshold->text(), "12.1");
    EXPECT_EQ(page->udEZFAdvChangeInterval->Value(), 8);
    EXPECT_EQ(page->udEZFAdvChangeStep->Value(), 5);
    EXPECT_EQ(page->txtEZFAdvChangeStep->text(), "9.0");
    page->CloseTab();

    // Every value outside its range, and an empty EZF image.
    const ImageBuilder outOfRange = std::move(HiddenPages_EZFBytes()
                                                  .Byte(0x07F8, 100)   // calibration -100
                                                  .Byte(0x07F9, 1)
                                                  .Byte(0x07FC, 2)
                                                  .Byte(0x006E, 255)   // threshold above 252
                                                  .Byte(0x022F, 0)     // 256 sparks
                                                  .Byte(0x0240, 200)); // step above 24
    for (const std::shared_ptr<EPROM>& image :
         {HiddenPages_EZF(), HiddenPages_EZF(outOfRange), TestImage_Forced(IMAGEVARIANT_EZF, ImageBuilder(2048))}) {
        Module1_IgnitionEPROM = image;
        ExpectOpeningWritesNothing(*image);
    }
}

TEST_F(EZFParametersTab, StoredValuesOutOfRangeShowClampedAndTheAltitudeWritesNothing) {
    Module1_IgnitionEPROM = HiddenPages_EZF(std::move(HiddenPages_EZFBytes()
                                                          .Byte(0x07F8, 100)
                                                          .Byte(0x07F9, 1)
                                                          .Byte(0x07FC, 2)
                                                          .Byte(0x022F, 0)
                                                          .Byte(0x0240, 200)));
    OpenPage();
    EXPECT_EQ(page->udVacSensorCal->Value(), -26);
    EXPECT_EQ(page->udEZFAdvChangeInterval->Value(), 64);
    EXPECT_EQ(page->udEZFAdvChangeStep->Value(), 24);
    // The threshold's vacuum is that of the calibration the image holds.
    EXPECT_EQ(page->txtHighLoadCruiseThreshold->text(), ThresholdText(100, 128));

    // The altitude changes only what is shown.
    const QByteArray before = Ign().GetImage();
    const QString shown = page->txtVacSensorCal->text();
    Up(page->udVacSensorAltitude, 4);
    EXPECT_EQ(page->txtVacSensorAltitude[0]->text(), "1000");
    EXPECT_NE(page->txtVacSensorCal->text(), shown);
    EXPECT_EQ(Ign().GetImage(), before);
    EXPECT_TRUE(services.prompter.Messages().empty());
}

TEST_F(EZFParametersTab, ClicksWriteTheirBytesAndTheThresholdFollowsTheCalibration) {
    OpenPage();
    Down(page->udVacSensorCal, 26);
    EXPECT_EQ(Calibration(), QByteArray::fromHex("1ae6ff"));
    EXPECT_EQ(page->txtVacSensorCal->text(), "4.10");
    EXPECT_EQ(page->lblVacSensorCalByte->text(), "26");
    EXPECT_EQ(page->txtHighLoadCruiseThreshold->text(), "9.2");
    Up(page->udVacSensorCal, 27);
    EXPECT_EQ(Calibration(), QByteArray::fromHex("fff600"));
    EXPECT_EQ(page->txtHighLoadCruiseThreshold->text(), ThresholdText(255, 128));

    Up(page->udHighLoadCruiseThreshold);  // steps of 2
    EXPECT_EQ(At(Ign(), {0x006E, 0x022A}), QByteArray::fromHex("8282"));
    Down(page->udEZFAdvChangeInterval, 7);
    EXPECT_EQ(Ign().ReadByte(0x022F), 255);
    EXPECT_EQ(page->txtEZFAdvChangeInterval->text(), "1");
    Up(page->udEZFAdvChangeStep, 19);
    EXPECT_EQ(Ign().ReadByte(0x0240), 24);
    EXPECT_EQ(page->txtEZFAdvChangeStep->text(), "43.2");
    EXPECT_TRUE(services.prompter.Messages().empty());
}

// A new altitude writes the calibration shown again, which also puts sign
// bytes that disagree with it right.
TEST_F(EZFParametersTab, TheAltitudeWritesTheCalibrationShownAgain) {
    Module1_IgnitionEPROM =
        HiddenPages_EZF(std::move(HiddenPages_EZFBytes().Byte(0x07F8, 0x1A).Byte(0x07F9, 0).Byte(0x07FC, 0)));
    OpenPage();
    ASSERT_EQ(page->udVacSensorCal->Value(), -26);
    Up(page->udVacSensorAltitude);
    EXPECT_EQ(page->udVacSensorCal->Value(), -26);
    EXPECT_EQ(Calibration(), QByteArray::fromHex("1ae6ff"));
    EXPECT_TRUE(services.prompter.Messages().empty());
}

TEST_F(EZFParametersTab, TheAltitudeIsStoredAtEveryClosing) {
    OpenPage();
    page->CloseTab();
    EXPECT_EQ(services.settings.Value(kAmbient, kAltitude), "0");
    OpenPage();
    Down(page->udVacSensorAltitude, 9);
    page->CloseTab();
    EXPECT_EQ(services.settings.Value(kAmbient, kAltitude), "-2000");
    StoreAltitude("no number");
    OpenPage();
    EXPECT_EQ(page->udVacSensorAltitude->Value(), 0);
    page->CloseTab();
}

TEST_F(EZFParametersTab, AMeasurementReadsAuxInputThreeAndWritesItsCalibrationEveryTime) {
    AuxInputs_SetFilter(3, 2);
    OpenPage();
    Sensor(4.61);  // sea level, the calibration the image holds
    box.ClearJournal();
    services.prompter.QueueAnswer(MsgAnswer::OK);
    QTest::mouseClick(page->cmdVacSensorCal, Qt::LeftButton);
    ASSERT_EQ(services.prompter.Messages().size(), 1u);
    EXPECT_EQ(services.prompter.Messages()[0].title, "Read vacuum sensor voltage");
    EXPECT_EQ(services.prompter.Messages()[0].buttons, MsgButtons::OKCancel);
    // The input's channel unfiltered for 50 readings, then its own filter again.
    EXPECT_EQ(Readings(), 50);
    const QByteArray unfiltered = QByteArray("f") + char(AuxInputs_GetChannel(3)) + char(0);
    EXPECT_EQ(box.CountRequests(unfiltered), 1);
    EXPECT_EQ(box.ChannelFilter(AuxInputs_GetChannel(3)), 2);
    EXPECT_EQ(services.progress.BusyChanges(), 2);
    // Written although it equals the value shown: the bytes beside it were wrong.
    EXPECT_EQ(page->udVacSensorCal->Value(), 0);
    EXPECT_EQ(Calibration(), QByteArray::fromHex("00e6ff"));

    // Another reading: the spinner follows and the threshold's vacuum with it.
    Sensor(4.10);
    services.prompter.QueueAnswer(MsgAnswer::OK);
    QTest::mouseClick(page->cmdVacSensorCal, Qt::LeftButton);
    EXPECT_EQ(page->udVacSensorCal->Value(), -26);
    EXPECT_EQ(Calibration(), QByteArray::fromHex("1ae6ff"));
    EXPECT_EQ(page->txtHighLoadCruiseThreshold->text(), "9.2");
}

TEST_F(EZFParametersTab, AMeasurementSameAsTheImageWritesTheBytesAgain) {
    // The image's sign bytes do not match its calibration byte.
    Module1_IgnitionEPROM = HiddenPages_EZF(std::move(HiddenPages_EZFBytes().Byte(0x07F9, 0).Byte(0x07FC, 0)));
    OpenPage();
    Sensor(4.61);
    services.prompter.QueueAnswer(MsgAnswer::OK);
    QTest::mouseClick(page->cmdVacSensorCal, Qt::LeftButton);
    EXPECT_EQ(Calibration(), QByteArray::fromHex("00e6ff"));
}

TEST_F(EZFParametersTab, NoValidSignalOrCancelChangesNothing) {
    OpenPage();
    const QByteArray before = Ign().GetImage();
    // Cancelled: no reading at all.
    box.ClearJournal();
    services.prompter.QueueAnswer(MsgAnswer::Cancel);
    QTest::mouseClick(page->cmdVacSensorCal, Qt::LeftButton);
    EXPECT_EQ(Readings(), 0);
    // Nothing wired (0 V), a sensor far off, a silent box.
    for (double volts : {0.0, 3.0, 4.999}) {
        services.prompter.Clear();
        Sensor(volts);
        services.prompter.QueueAnswer(MsgAnswer::OK);
        QTest::mouseClick(page->cmdVacSensorCal, Qt::LeftButton);
        ASSERT_EQ(services.prompter.Messages().size(), 2u) << volts;
        EXPECT_EQ(services.prompter.Messages()[1].text, QString::fromLatin1(EZFPARAM_MSG_NO_SIGNAL));
        EXPECT_EQ(services.prompter.Messages()[1].title, "Error");
        EXPECT_EQ(services.prompter.Messages()[1].icon, MsgIcon::Exclamation);
    }
    services.prompter.Clear();
    Sensor(4.61);
    box.InjectFault("a", BoxFault::NoReply, -1);
    services.prompter.QueueAnswer(MsgAnswer::OK);
    QTest::mouseClick(page->cmdVacSensorCal, Qt::LeftButton);
    EXPECT_TRUE(services.prompter.Shown(QStringLiteral("No valid vacuum sensor signal")));
    EXPECT_EQ(Ign().GetImage(), before);
    EXPECT_FALSE(services.progress.Busy());
}

// Every caption, value and button text reads whole in every window from the
// smallest up.
TEST_F(EZFParametersTab, EveryTextReadsWholeAtEveryWindowSize) {
    Layout_AtWindowSizes(page.get(), page->picTab, [this] { OpenPage(); }, [this] { page->CloseTab(); },
                         [this](QSize) { Layout_ExpectPageWhole(page->picTab); });
}

}  // namespace

// ---------------------------------------------------------------- readings the box left unanswered

namespace {

// A measurement with the sensor at 4.61 V at sea level (calibration 0, bytes
// 00 E6 FF) on an image that holds -26 (1A E6 FF), so that a measurement that
// went through shows, and aux input 3 filtered (2). The program reaches no
// EZF ECU: the page writes into the image only, and no running PEM may change.
class EZFMeasurement : public EZFParametersTab {
protected:
    EZFMeasurement() {
        Module1_IgnitionEPROM = HiddenPages_EZF(std::move(HiddenPages_EZFBytes().Byte(0x07F8, 0x1A)));
        AuxInputs_SetFilter(3, 2);
        OpenEditable();
        Sensor(4.61);
        pems_ = box.PEM(1).content + box.PEM(2).content;
    }

    static QByteArray AnalogRequest() { return QByteArray(1, char(BOX_CMD_ANALOG)) + char(AuxInputs_GetChannel(3)); }
    // `fault` on the analog request of each of `readings` (counted from 1 as
    // the measurement takes them): on its first question only, or on every
    // question (the reading is never answered).
    void FaultReadings(BoxFault fault, std::set<int> readings, bool everyQuestion) {
        box.OnRequest(AnalogRequest(), [this, fault, readings = std::move(readings), everyQuestion] {
            // Every faulted question went unanswered: the reading asked now.
            const int reading = questions_++ - unanswered_ + 1;
            if (!readings.contains(reading) || (!everyQuestion && faulted_.contains(reading))) return;
            box.InjectFault(AnalogRequest(), fault, 1);
            faulted_.insert(reading);
            ++unanswered_;
        });
    }
    // The user's measurement: the button, OK to the question.
    void Measure() {
        services.prompter.QueueAnswer(MsgAnswer::OK);
        QTest::mouseClick(page->cmdVacSensorCal, Qt::LeftButton);
    }
    void ExpectNoPemWritten() const {
        EXPECT_EQ(PemWrites(), 0);
        EXPECT_EQ(box.PEM(1).content + box.PEM(2).content, pems_);
    }
    // After a measurement, as after every other: the busy cursor on and off
    // once, and the input's own filter on its channel again.
    void ExpectMeasurementClosed() const {
        EXPECT_EQ(services.progress.BusyChanges(), 2);
        EXPECT_FALSE(services.progress.Busy());
        EXPECT_EQ(box.ChannelFilter(AuxInputs_GetChannel(3)), 2);
    }

    int unanswered_ = 0;

private:
    QByteArray pems_;
    int questions_ = 0;
    std::set<int> faulted_;
};

struct UnansweredFault {
    const char* name;
    BoxFault fault;
};
const UnansweredFault kUnansweredFaults[] = {
    {"ReplyLost", BoxFault::NoReply},
    {"ReplyCutShort", BoxFault::ShortReply},
    {"RequestLost", BoxFault::LostRequest},
};

// Readings that went unanswered once and were answered when asked again.
struct LateAnsweredCase {
    std::string name;
    BoxFault fault;
    std::set<int> readings;
};
void PrintTo(const LateAnsweredCase& c, std::ostream* os) { *os << c.name; }
std::vector<LateAnsweredCase> LateAnsweredCases() {
    std::vector<LateAnsweredCase> cases{{"EveryAnswerGiven", BoxFault::NoReply, {}}};  // no reading faulted
    const std::set<int> spreads[] = {{25}, {1, 25, 50}, {1, 13, 25, 38, 50}};
    for (const UnansweredFault& f : kUnansweredFaults)
        for (const std::set<int>& readings : spreads)
            cases.push_back({std::string(f.name) + "At" + std::to_string(readings.size()) + "Of50", f.fault, readings});
    return cases;
}

class EZFMeasurementAnsweredInTheEnd : public EZFMeasurement,
                                       public ::testing::WithParamInterface<LateAnsweredCase> {};

// Only answered readings count: each lost one is asked again, and the
// calibration is the sensor's (a lost reading taken for 0 V would write -5,
// -14 or -24 for one, three or five of them).
TEST_P(EZFMeasurementAnsweredInTheEnd, WritesTheSensorsCalibration) {
    const LateAnsweredCase& c = GetParam();
    FaultReadings(c.fault, c.readings, false);
    Measure();
    EXPECT_EQ(Calibration(), QByteArray::fromHex("00e6ff"));
    EXPECT_EQ(Ign().GetImage(), HiddenPages_EZF()->GetImage()) << "nothing else written";
    EXPECT_EQ(page->udVacSensorCal->Value(), 0);
    EXPECT_EQ(unanswered_, static_cast<int>(c.readings.size()));
    EXPECT_EQ(Readings(), EZFPARAM_SENSOR_READINGS + unanswered_);
    ExpectNoPemWritten();
    ASSERT_EQ(services.prompter.Messages().size(), 1u) << services.prompter.Texts().join(" | ").toStdString();
    EXPECT_EQ(services.prompter.Messages()[0].title, "Read vacuum sensor voltage");
    ExpectMeasurementClosed();
}

// The filter command's "1", come late by any of 41 delays from 0.2 to 0.4 s
// (and 1.5 s), is never taken for a reading: the fifty readings are the
// sensor's own, whether the box answers at once or a little later.
class EZFMeasurementFilterAnsweredLate : public EZFMeasurement, public ::testing::WithParamInterface<double> {};

TEST_P(EZFMeasurementFilterAnsweredLate, TheLateAnswerIsNoReading) {
    box.SetRoundTrip(GetParam());
    std::vector<double> delays{1.5};
    for (int ms = 200; ms <= 400; ms += 5) delays.push_back(ms / 1000.0);
    for (const double late : delays) {
        SCOPED_TRACE(late);
        page->CloseTab();
        Module1_IgnitionEPROM = HiddenPages_EZF(std::move(HiddenPages_EZFBytes().Byte(0x07F8, 0x1A)));
        OpenEditable();
        const int before = Readings();
        box.InjectFault(QByteArray(1, char(BOX_CMD_FILTER)), BoxFault::LateReply, 1, late);
        services.prompter.QueueAnswer(MsgAnswer::OK);
        QTest::mouseClick(page->cmdVacSensorCal, Qt::LeftButton);
        EXPECT_EQ(Calibration(), QByteArray::fromHex("00e6ff"));
        EXPECT_EQ(Readings() - before, EZFPARAM_SENSOR_READINGS);
        ExpectNoPemWritten();
        EXPECT_EQ(box.ChannelFilter(AuxInputs_GetChannel(3)), 2);
        services.clock.Advance(COMMS_LATE_REPLY_SECONDS);
    }
}

// The filters the measurement sends (its channel unfiltered, then the
// input's own filter put back) meet one lost reply, lost request or late
// reply at each of their requests in turn, at a real box's round trips: the
// box ends holding the input's filter, or the user is told.
TEST_F(EZFMeasurement, TheInputsFilterIsBackAtTheBoxOrTheUserIsTold) {
    OneFaultArming filters(box, QByteArray(1, char(BOX_CMD_FILTER)));
    for (const double roundTrip : kRealBoxRoundTrips) {
        box.SetRoundTrip(roundTrip);
        const auto row = [&](int k, const OneFault& f) {
            services.prompter.Clear();
            filters.Arm(k, f);
            Measure();
            EXPECT_TRUE(box.ChannelFilter(AuxInputs_GetChannel(3)) == AuxInputs_GetFilter(3) ||
                        services.prompter.Shown(QString::fromLatin1(AUX_MSG_FILTER_NOT_CONFIRMED)))
                << "the box filters the input otherwise, untold";
            services.clock.Advance(COMMS_LATE_REPLY_SECONDS + 1.0);
            return filters.Arm(0);
        };
        const int requests = row(0, {});
        EXPECT_EQ(requests, 2);
        EachOneFault(QStringLiteral("round trip %1 s").arg(roundTrip), requests, row);
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(RoundTrip, EZFMeasurementFilterAnsweredLate, ::testing::Values(0.0, 0.002),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return info.param == 0 ? std::string("AnswersAtOnce") : std::string("TwoMilliseconds");
                         });

INSTANTIATE_TEST_SUITE_P(EveryFault, EZFMeasurementAnsweredInTheEnd, ::testing::ValuesIn(LateAnsweredCases()),
                         [](const ::testing::TestParamInfo<LateAnsweredCase>& info) { return info.param.name; });

// A reading the box never answered: the fault on every question of one
// reading, or a box that answers nothing at all.
struct NeverAnsweredCase {
    const char* name;
    std::optional<BoxFault> fault;  // none: the box answers nothing
    int reading;
};
void PrintTo(const NeverAnsweredCase& c, std::ostream* os) { *os << c.name; }
const NeverAnsweredCase kNeverAnsweredCases[] = {
    {"ReplyLostAtReading25", BoxFault::NoReply, 25},
    {"ReplyCutShortAtReading25", BoxFault::ShortReply, 25},
    {"RequestLostAtReading25", BoxFault::LostRequest, 25},
    {"ReplyLostAtTheLastReading", BoxFault::NoReply, 50},
    {"SilentBox", std::nullopt, 1},
};

class EZFMeasurementNeverAnswered : public EZFMeasurement,
                                    public ::testing::WithParamInterface<NeverAnsweredCase> {};

// The measurement ends at once with the page's "Error" message, after a few
// questions, and changes nothing.
TEST_P(EZFMeasurementNeverAnswered, EndsAtOnceWithTheErrorAndChangesNothing) {
    const NeverAnsweredCase& c = GetParam();
    if (c.fault)
        FaultReadings(*c.fault, {c.reading}, true);
    else
        box.InjectFault(QByteArray(), BoxFault::NoReply, -1);
    const QByteArray image = Ign().GetImage();
    const QString shown = page->txtVacSensorCal->text();
    const double start = services.clock.Elapsed();
    Measure();
    // Each unanswered request holds the next one until its answer can no
    // longer come: at most the filter, the reading's questions and the
    // filter put back, sent until the box confirms it.
    EXPECT_LE(services.clock.Elapsed() - start,
              (COMMS_QUESTION_ATTEMPTS + 1 + COMMS_CONFIRM_ATTEMPTS) * (0.2 + COMMS_LATE_REPLY_SECONDS))
        << "bounded wait";
    EXPECT_EQ(Readings(), c.reading - 1 + COMMS_QUESTION_ATTEMPTS) << "no reading after the unanswered one";
    // A box that answers nothing never confirms the filter put back either:
    // that is told too.
    ASSERT_EQ(services.prompter.Messages().size(), c.fault ? 2u : 3u)
        << services.prompter.Texts().join(" | ").toStdString();
    const ShownMessage& error = services.prompter.Messages()[1];
    EXPECT_EQ(error.text, QString::fromLatin1(EZFPARAM_MSG_NO_SIGNAL));
    EXPECT_EQ(error.title, "Error");
    EXPECT_EQ(error.buttons, MsgButtons::OKOnly);
    EXPECT_EQ(error.icon, MsgIcon::Exclamation);
    if (!c.fault) {
        EXPECT_EQ(services.prompter.Messages()[2].text, QString::fromLatin1(AUX_MSG_FILTER_NOT_CONFIRMED));
    }
    EXPECT_EQ(Ign().GetImage(), image);
    EXPECT_EQ(Calibration(), QByteArray::fromHex("1ae6ff"));
    EXPECT_EQ(page->udVacSensorCal->Value(), -26);
    EXPECT_EQ(page->txtVacSensorCal->text(), shown);
    ExpectNoPemWritten();
    ExpectMeasurementClosed();
}

INSTANTIATE_TEST_SUITE_P(EveryFault, EZFMeasurementNeverAnswered, ::testing::ValuesIn(kNeverAnsweredCases),
                         [](const ::testing::TestParamInfo<NeverAnsweredCase>& info) { return info.param.name; });

}  // namespace
