#pragma once
// Recording on the simulated box: the data logger at its program-start
// state, the built-in LH 2.3 and EZK images loaded, both ECUs running with
// the ignition on, the aux inputs as without settings, and helpers to tick
// variables, choose the rate and trigger and run the recording timer.

#include "datalog/datalog_acquisition.h"
#include "datalog/datalog_catalogue.h"
#include "datalog/datalog_recorder.h"
#include "datalog/datalog_runs.h"
#include "datalog/datalog_settings.h"
#include "datalog/datalog_state.h"
#include "datalog/log_run_model.h"
#include "device/aux_inputs.h"
#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "shared/misc_byteorder.h"
#include "shared/tab_host.h"
#include "support/bytes.h"
#include "support/ecu_ram.h"
#include "support/image_test_support.h"
#include "support/simulated_box.h"

#include <QLocale>
#include <QStringList>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <string>

// The round trips the recording's fault tables run at: a box that answers at
// once, one a little slower than the tests' default, and one behind a hub or
// on a busy host.
inline constexpr double kRecordingRoundTrips[] = {0.0, 0.003, 0.015};
// A round trip as a test name's part: "RoundTrip15ms".
inline std::string RoundTripName(double seconds) {
    return "RoundTrip" + std::to_string(static_cast<int>(seconds * 1000 + 0.5)) + "ms";
}

// The set-up itself, for a test that runs several recordings in one case.
class RecordingRig {
public:
    RecordingRig() {
        QLocale::setDefault(QLocale::c());
        DataLog_ResetState();
        Module1_TabOpening = false;
        EPROM_static_Reset();
        EPROM_static_Init();
        Misc_SetByteOrder(true);
        AuxInputs_ResetState();
        Comms_ResetLongOperation();
        // The box sends a record's reports one USB frame apart, as a real
        // one does: a record is whole only once its last report came.
        box.SetStreamFrameGap(0.001);
        box.SetIgnition(true);
        clock.Advance(1.0);
        EXPECT_TRUE(Comms_Init());
        DataLog_Init();
        DataLog_RebuildRateList();  // "5", "10", "20" with "10" chosen
    }
    virtual ~RecordingRig() {
        DataLog_ResetState();
        AuxInputs_ResetState();
        EPROM_static_Reset();
        Misc_SetByteOrder(true);
        Comms_ResetLongOperation();
    }

protected:
    // Base images as the program's two images, their groups offered.
    void LoadFuel(const char* name = "QVL_D") {
        Module1_FuelEPROM = TestImage_Base(name);
        DataLog_InitVariableList(QStringLiteral("LH"));
    }
    void LoadIgnition(const char* name = "EZK_D-S4") {
        Module1_IgnitionEPROM = TestImage_Base(name);
        DataLog_InitVariableList(QStringLiteral("EZK"));
    }
    const EPROM& Fuel() const { return *Module1_FuelEPROM; }
    const EPROM& Ignition() const { return *Module1_IgnitionEPROM; }

    // Ticks exactly these boxes (offered or not, as a stored selection could).
    static void Tick(std::initializer_list<int> boxes) {
        for (int16_t i = 0; i < DATALOG_VARIABLE_COUNT; ++i) DataLog_Variables().SetTicked(i, false);
        for (const int b : boxes) DataLog_Variables().SetTicked(static_cast<int16_t>(b), true);
    }
    // "5", "10" or "20".
    static void Rate(const char* text) {
        DataLogSettings& s = DataLog_Settings();
        s.ChooseRate(static_cast<int32_t>(s.RateItems().indexOf(QString::fromLatin1(text))));
    }
    static void Trigger(int16_t trigger) { DataLog_Settings().SetTrigger(trigger); }

    static DataLogRecorder& Recorder() { return DataLog_Recorder(); }
    // The run being recorded (an empty one, and a failure, when no start
    // made one).
    static LogRunModel& Run() {
        if (LogRunModel* run = DataLog_Runs().Model(Recorder().Slot())) return *run;
        ADD_FAILURE() << "no run was made for a recording";
        static LogRunModel none;
        return none;
    }
    static const RunTable& Cells() { return Run().Table(); }
    // A data cell's text ("." as the separator); rows count from 0.
    static QString Cell(int32_t row, int32_t col) { return Cells().Text(row, col, u'.'); }
    static QString Time(int32_t row) { return Cell(row, 0); }

    // The fuel ECU's RAM variable `id` as its image names it.
    void FuelRam(int16_t id, const QByteArray& bytes) { EcuRam_Set(box, 1, Fuel(), id, bytes); }
    void FuelBit(int16_t id, bool on) { EcuRam_SetBit(box, 1, Fuel(), id, on); }
    void IgnRam(int16_t id, const QByteArray& bytes) { EcuRam_Set(box, 2, Ignition(), id, bytes); }
    void IgnBit(int16_t id, bool on) { EcuRam_SetBit(box, 2, Ignition(), id, on); }
    // The LH 2.3 engine period (4-microsecond units) of an engine speed.
    void FuelRpm(int32_t rpm) { FuelRam(1, EcuRam_Value(Fuel(), rpm > 0 ? 15000000 / rpm : 0, 3)); }

    // As many runs opened as the data logger holds.
    static void OpenRunsUpToTen() {
        for (int i = DataLog_Runs().TabCount(); i < DATALOG_MAX_RUNS; ++i) {
            int32_t tab = -1, slot = -1;
            ASSERT_TRUE(DataLog_NewRun(tab, slot));
        }
    }
    // Runs the recording timer every `interval` seconds for `seconds`.
    void RunFor(double seconds, double interval = 0.1) {
        for (double t = 0; t < seconds - 1e-9; t += interval) {
            clock.Advance(interval);
            DataLog_Timer();
        }
    }

    SimulatedBoxServices services;
    SimulatedBox& box = services.box;
    FakeClock& clock = services.clock;
    ScriptedPrompter& prompter = services.prompter;
};

class RecordingTest : public ::testing::Test, public RecordingRig {
protected:
    using RecordingRig::Run;  // not GoogleTest's
};
