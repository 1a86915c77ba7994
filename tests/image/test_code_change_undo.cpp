// Every change of several writes of a running ECU against a box that fails
// at one of its writes: a write acknowledged but not stored, an answer that
// comes late while the next request is lost, a box unplugged and back half a
// second later or unplugged for good. Afterwards either image and PEM agree,
// read back, and the result or message says so, or the image is as it was
// before the change and says that its PEM may hold part of it; never done or
// "put back" for a PEM that was not read back.

#include "base_image.h"
#include "device/box_protocol.h"
#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "image/eprom_code_change.h"
#include "image/eprom_cyl_trim.h"
#include "image/eprom_maf_filter.h"
#include "image/eprom_static.h"
#include "image/idle_controller_exchange.h"
#include "image/load_signal_scaling.h"
#include "image/pem_partial_change.h"
#include "image/running_pem_port.h"
#include "monitor/test_isv.h"
#include "monitor/test_tab.h"
#include "parameters/ezk_ignition_parameters.h"
#include "parameters/lh23_fuel_parameters.h"
#include "shared/system_services.h"
#include "support/built_in.h"
#include "support/simulated_box.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <set>
#include <tuple>

namespace {

const QByteArray kWriteRequest(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM));

// A change of the fuel image, the ignition image or both; the images are
// loaded from built-in base images ("" for none) and prepared with live
// update off.
struct Change {
    const char* name;
    const char* fuel;
    const char* ignition;
    std::function<void(EPROM& fuel, EPROM& ignition)> prepare;
    std::function<bool(EPROM& fuel, EPROM& ignition)> op;
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

EPROM Image(const char* name) {
    EPROM e;
    // The EZK image before the cylinder-trim patch that loading a base image gives it.
    if (QByteArray(name) == "EZK unpatched")
        e.LoadFromArray(BuiltInResource("EZK_D-S4"));
    else if (*name)
        e.LoadFromArray(Misc_LoadBaseImage(QString::fromLatin1(name)));
    return e;
}

const Change kChanges[] = {
    {"IdleControllerToEnhanced", "QVL_D", "", nullptr,
     [](EPROM& f, EPROM&) { return IdleController_Exchange(f, true, false); }},
    {"IdleControllerToStock", "QVL_D-ISV", "", nullptr,
     [](EPROM& f, EPROM&) { return IdleController_Exchange(f, false, false); }},
    {"LoadScalingWithMaps", "QVL_D", "EZK_D-S4", nullptr,
     [](EPROM& f, EPROM& i) { return LoadSignalScaling_Apply(f, i, 11, true) == LoadScalingResult::Applied; }},
    {"LoadScaling", "QVL_D", "EZK_D-S4", nullptr,
     [](EPROM& f, EPROM& i) { return LoadSignalScaling_Apply(f, i, 20, false) == LoadScalingResult::Applied; }},
    {"EZKLoadScaling", "", "EZK_D-S4", nullptr, [](EPROM&, EPROM& i) { return i.EZK_SetLoadSignalScaling(11); }},
    {"LHLoadScaling", "QVL_D", "", nullptr, [](EPROM& f, EPROM&) { return f.LH23_SetLoadSignalScaling(11); }},
    {"MafFilter", "QVL_D", "", nullptr, [](EPROM& f, EPROM&) { return MafFilter_Apply(f, MafFilter_LoadCode()); }},
    {"CylinderTrim", "", "EZK unpatched", nullptr,
     [](EPROM&, EPROM& i) { return CylTrim_Activate(i, Misc_LoadCylTrimCode().value_or(QByteArray())); }},
    {"FixedIdleValveOn", "QVL_D", "", nullptr, [](EPROM& f, EPROM&) { return f.LH23_EnableFixedISVPW(true); }},
    {"FixedIdleValveOff", "QVL_D", "", [](EPROM& f, EPROM&) { f.LH23_EnableFixedISVPW(true); },
     [](EPROM& f, EPROM&) { return f.LH23_EnableFixedISVPW(false); }},
    {"FixedIdleValveWidth", "QVL_D", "", [](EPROM& f, EPROM&) { f.LH23_EnableFixedISVPW(true); },
     [](EPROM& f, EPROM&) { return f.LH23_SetFixedISVPW(1000); }},
    {"FixedInjectionOn", "QVL_D", "", nullptr,
     [](EPROM& f, EPROM&) { return f.LH23_EnableFixedInjPW(true, 0x1234, 5); }},
    {"FixedInjectionOff", "QVL_D", "", [](EPROM& f, EPROM&) { f.LH23_EnableFixedInjPW(true, 0x1234, 5); },
     [](EPROM& f, EPROM&) { return f.LH23_EnableFixedInjPW(false, 0, 2); }},
    {"FixedInjectionPulseWidth", "QVL_D", "", [](EPROM& f, EPROM&) { f.LH23_EnableFixedInjPW(true, 0x1234, 5); },
     [](EPROM& f, EPROM&) { return f.LH23_SetFixedInjPW(0x0175); }},
    {"O2Mode", "QVL_D", "", nullptr, [](EPROM& f, EPROM&) { return f.LH23_SetO2Mode(0); }},
    {"IDEDuration", "QVL_D", "", nullptr, [](EPROM& f, EPROM&) { return f.LH23_IDE_SetDuration(4); }},
    {"SurgeMAF", "QVL_D", "", nullptr, [](EPROM& f, EPROM&) { return f.LH23_MakeSurgeMAF(); }},
    {"RangeMAF", "QVL_D", "", nullptr, [](EPROM& f, EPROM&) { return f.LH23_MakeRangeMAF(); }},
    // Edits of the parameter pages that write one value in several places.
    {"Cranking", "QVL_D", "", nullptr, [](EPROM& f, EPROM&) { return LH23FuelParameters(f).SetCranking(120); }},
    {"InjectorOpeningTime", "QVL_D", "", nullptr,
     [](EPROM& f, EPROM&) { return LH23FuelParameters(f).SetOpeningTime(150); }},
    {"AccelerationSustain", "QVL_D", "", nullptr,
     [](EPROM& f, EPROM&) { return LH23FuelParameters(f).SetAccSustain(7); }},
    {"FlappyValve", "QVL_D", "", nullptr, [](EPROM& f, EPROM&) { return LH23FuelParameters(f).SetFlappy(-100, -90); }},
    // A size change as the page makes it: the size byte, the cranking width
    // it proposes and the scaling block in one change.
    {"InjectorSize", "QVL_D", "", nullptr,
     [](EPROM& f, EPROM&) {
         LH23FuelParameters p(f);
         return Param_OneChange(f, [&](EPROMCodeChange& c) {
             return p.SetInjectorSize(-101, c) && p.SetCranking(LH23FuelParameters::ProposedCranking(-101), c) &&
                    p.SetInjectorScaling(-101, c);
         });
     }},
    {"EZKCodingPlugOverride", "", "EZK_D-S4", nullptr,
     [](EPROM&, EPROM& i) { return EZKIgnitionParameters(i).SetCodingPlugOption(3); }},
    {"EZKShiftRetard", "", "EZK_D-S4", nullptr,
     [](EPROM&, EPROM& i) { return EZKIgnitionParameters(i).SetShiftRetard(60); }},
    {"EZKUpshiftDuration", "", "EZK_D-S4", nullptr,
     [](EPROM&, EPROM& i) { return EZKIgnitionParameters(i).SetUpshiftDuration(150); }},
    {"EZKKnockRecovery", "", "EZK_D-S4", nullptr,
     [](EPROM&, EPROM& i) { return EZKIgnitionParameters(i).SetKnockRecovery(150); }},
    // The developer pages: the ISV page's load scaling, a poke of three bytes.
    {"ISVPageLoadScaling", "QVL_D", "", nullptr, [](EPROM& f, EPROM&) { return TestISV_SetLoadScaling(f, 11); }},
    {"TestPagePoke", "QVL_D", "", nullptr,
     [](EPROM& f, EPROM&) { return TestTab_Poke(f, 0x2000, 3, 0x123456) == TestTabPoke::Written; }},
};

const Change& ChangeNamed(const char* name) {
    for (const Change& c : kChanges)
        if (QByteArray(c.name) == name) return c;
    ADD_FAILURE() << "no change " << name;
    return kChanges[0];
}

enum class Unplug { BackSoon, ForGood };

// What a test does to the box as running-PEM write number `k` (from 1) of
// `bytes` bytes goes out.
using WriteHook = std::function<void(SimulatedBox& box, int k, int bytes)>;

// Running-PEM write number `failAt` (from 1) unplugs the box.
WriteHook UnplugAt(int failAt, Unplug unplug) {
    return [failAt, unplug](SimulatedBox& box, int k, int) {
        if (k == failAt) box.InjectFault(kWriteRequest, BoxFault::Unplug, 1, unplug == Unplug::BackSoon ? 0.5 : 0);
    };
}

// The demo's car at a standstill with the ignition on: both PEMs hold the
// images, both ECUs run, the link is open and image writes go through it;
// the box answers after `roundTrip`.
struct Car {
    Car(const Change& c, int failAt, Unplug unplug) : Car(c, UnplugAt(failAt, unplug)) {}
    Car(const Change& c, WriteHook hook, double roundTrip = SimulatedBox::kDefaultRoundTrip)
        : change(c), fuel(Image(c.fuel)), ignition(Image(c.ignition)) {
        s.box.SetRoundTrip(roundTrip);
        if (c.prepare) c.prepare(fuel, ignition);
        fuelBefore = fuel.GetImage();
        ignitionBefore = ignition.GetImage();
        if (*c.fuel) s.box.PEM(1).content = fuelBefore;
        if (*c.ignition) s.box.PEM(2).content = ignitionBefore;
        s.box.SetIgnition(true);
        s.clock.Advance(0.5);
        EXPECT_TRUE(Comms_Init());
        s.prompter.AnswerWhen(QStringLiteral("Click OK to proceed"), MsgAnswer::OK);
        EPROM_static_SetLiveUpdate(true);
        RunningPEMPort_InstallLink();
        RunningPEMPort_Install([this, hook](int32_t target, int32_t address, const QByteArray& bytes) {
            ++writes;
            if (hook) hook(s.box, writes, static_cast<int>(bytes.size()));
            return Comms_WriteRunningPEM(static_cast<int16_t>(target), address, bytes);
        });
    }
    ~Car() {
        RunningPEMPort_Reset();
        EPROM_static_ResetLiveUpdate();
        Comms_ResetLongOperation();
    }
    bool Run() { return change.op(fuel, ignition); }
    bool PEMAgrees(int target, const EPROM& image) {
        return s.box.PEM(target).content.left(image.GetImage().size()) == image.GetImage();
    }

    SimulatedBoxServices s;
    const Change& change;
    EPROM fuel, ignition;
    QByteArray fuelBefore, ignitionBefore;
    int writes = 0;
};

const QByteArray kReadRequest(1, static_cast<char>(BOX_CMD_READ_RUNNING_PEM));

bool IsWrite(const BoxRequest& r) { return r.complete && r.bytes.startsWith(kWriteRequest); }
bool IsRead(const BoxRequest& r) { return r.complete && r.bytes.startsWith(kReadRequest) && r.bytes.size() >= 5; }

// Reports both ways of the running-PEM writes or reads in the journal.
int Reports(const SimulatedBox& box, bool reads) {
    int reports = 0;
    for (const BoxRequest& r : box.Journal()) {
        if (reads ? IsRead(r) : IsWrite(r)) {
            const int32_t answer = reads ? static_cast<uint8_t>(r.bytes[4]) + 1 : 1;
            reports += Box_RequestReports(static_cast<int32_t>(r.bytes.size())) + Box_ReplyReports(answer);
        }
    }
    return reports;
}

// Whether the PEM of `targetLetter` was read after the last write to it (or never written).
bool ReadBackAfterLastWrite(const SimulatedBox& box, char targetLetter) {
    bool read = true;
    for (const BoxRequest& r : box.Journal()) {
        if (r.bytes.size() < 2 || r.bytes[1] != targetLetter) continue;
        if (IsWrite(r)) read = false;
        if (IsRead(r)) read = true;
    }
    return read;
}

// The running-PEM writes the change makes when nothing fails, and the time
// they take with the box answering after `roundTrip`.
struct Plain {
    int writes;
    double seconds;
};
Plain PlainRun(const Change& c, double roundTrip = SimulatedBox::kDefaultRoundTrip) {
    Car car(c, nullptr, roundTrip);
    const double started = car.s.clock.Elapsed();
    EXPECT_TRUE(car.Run()) << c.name;
    EXPECT_EQ(car.writes, car.s.box.CountRequests(kWriteRequest));
    // Done only after the PEM read back as the image, in few pieces: the
    // read-back costs at most twice the writes' reports.
    EXPECT_GT(car.s.box.CountRequests(kReadRequest), 0) << c.name;
    EXPECT_LE(Reports(car.s.box, true), 2 * Reports(car.s.box, false)) << c.name;
    return {car.writes, car.s.clock.Elapsed() - started};
}

// Every write of a short change; a spread over a long one.
std::vector<int> FailingWrites(int n) {
    std::set<int> ks;
    if (n <= 16) {
        for (int k = 1; k <= n; ++k) ks.insert(k);
    } else {
        for (int k : {1, 2, 3, n / 4, n / 2, 3 * n / 4, n - 2, n - 1, n}) ks.insert(k);
    }
    return {ks.begin(), ks.end()};
}

// How long the link waits for the answer to a running-PEM write of `bytes` bytes.
double WriteWait(int bytes) { return bytes * 0.003 * 30 + 0.2; }

// How a change faced with a fault must end.
enum class Ends {
    Agreeing,  // the box stays on the link: image and PEM agree, whether the change went through or was put back
    PutBack,   // failed, and image and PEM are as before, read back
    Marked,    // failed; the image is as before and says that its PEM may hold part of the change
};

// Where the settings of a run are kept, and how they take a PEM's mark.
enum class Settings {
    Working,        // the fakes' store, taking every write
    NoFolder,       // a real file that is not there, in a folder that cannot be made
    ReadOnlyFile,   // a real file that holds settings and cannot be written
    FailingWrites,  // the fakes' store, failing every write
};

// One fault, given to each of the chosen writes of a change in turn.
struct Fault {
    const char* name;
    Ends ends;
    // Given to the box as the chosen running-PEM write, of `bytes` bytes, goes out.
    std::function<void(SimulatedBox& box, int bytes)> inject;
    // Besides the change's plain work, the fault may cost this long.
    std::function<double(int bytes)> extraSeconds;
    Settings settings = Settings::Working;
};

// The settings of one run, installed in place of the fakes' store for its
// life. Root writes a read-only file all the same: that case runs only as
// another user, where the store that fails its writes stands in for root.
class RunSettings {
public:
    RunSettings(Settings kind, MemorySettingsStore& fakes) : kind_(kind), fakes_(fakes) {
        EXPECT_TRUE(dir_.isValid());
        switch (kind) {
        case Settings::Working: break;
        case Settings::FailingWrites:
            why_ = "there is no space left on the disk that holds /home/user/.config/Brightmoor/Brightmoor.conf";
            fakes.FailWrites(why_);
            break;
        case Settings::NoFolder: {
            QFile blocker(dir_.filePath("config"));  // a file where the folder would go
            EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
            const QString folder = dir_.filePath("config/Brightmoor");
            why_ = "the folder " + folder + " could not be made";
            install(folder + "/Brightmoor.conf");
            break;
        }
        case Settings::ReadOnlyFile: {
            const QString file = dir_.filePath("Brightmoor.conf");
            QFile f(file);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write("[Appearance]\nWindowState=2\n") > 0);
            f.close();
            EXPECT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner));
            why_ = "the file " + file + " is read-only";
            install(file);
            break;
        }
        }
    }
    ~RunSettings() {
        Services().settings = &fakes_;
        if (kind_ == Settings::ReadOnlyFile)
            QFile::setPermissions(dir_.filePath("Brightmoor.conf"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    RunSettings(const RunSettings&) = delete;
    RunSettings& operator=(const RunSettings&) = delete;

    // Why a write fails; empty when writes go through.
    const QString& Why() const { return why_; }
    // Whether the settings hold the mark of the PEM of the ECU type, where
    // a next run would read it. (The program's own settings object serves
    // a write the file did not take from memory until the program ends.)
    bool MarkStored(int16_t ecuType) const {
        const QString key = ecuType == ECUTYPE_EZK ? "EZK" : "LH23";
        if (!real_) return fakes_.Value(PEMPARTIAL_SETTINGS_SECTION, key) == "1";
        QFile f(file_);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("[PEMPartialChange]");
    }
    // What a restart would see: the mark read from the settings again.
    bool CanRestart() const { return !real_; }

private:
    void install(const QString& file) {
        file_ = file;
        real_ = std::make_unique<QtSettingsStore>(file);
        Services().settings = real_.get();
    }
    Settings kind_;
    MemorySettingsStore& fakes_;
    QTemporaryDir dir_;
    std::unique_ptr<QtSettingsStore> real_;
    QString file_, why_;
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

const Fault kFaults[] = {
    {"NotStored", Ends::Agreeing,
     [](SimulatedBox& box, int) { box.InjectFault(kWriteRequest, BoxFault::NotStored); },
     [](int) { return CODECHANGE_BOX_WAIT_SECONDS; }},
    // The answer comes after the link gave up on it, as late as it still
    // may (within COMMS_LATE_REPLY_SECONDS after the write's own wait, which
    // the box's usual answer, its work on the bytes and its round trip, took
    // part of), and the next write's request never reaches the box.
    {"LateAnswerThenLostRequest", Ends::Agreeing,
     [](SimulatedBox& box, int bytes) {
         const double usual = bytes * 0.003 + box.RoundTrip();
         box.InjectFault(kWriteRequest, BoxFault::LateReply, 1,
                         WriteWait(bytes) + 0.9 * COMMS_LATE_REPLY_SECONDS - usual);
         box.InjectFault(kWriteRequest, BoxFault::LostRequest);
     },
     [](int bytes) { return CODECHANGE_BOX_WAIT_SECONDS + 4 * WriteWait(bytes); }},
    {"UnpluggedAndBackSoon", Ends::PutBack,
     [](SimulatedBox& box, int) { box.InjectFault(kWriteRequest, BoxFault::Unplug, 1, 0.5); },
     [](int) { return 1.5; }},
    {"UnpluggedForGood", Ends::Marked, [](SimulatedBox& box, int) { box.InjectFault(kWriteRequest, BoxFault::Unplug, 1, 0); },
     [](int) { return CODECHANGE_BOX_WAIT_SECONDS; }},
    // The same with settings that cannot take the mark: the program keeps it
    // and says so at once.
    {"UnpluggedForGoodNoSettingsFolder", Ends::Marked,
     [](SimulatedBox& box, int) { box.InjectFault(kWriteRequest, BoxFault::Unplug, 1, 0); },
     [](int) { return CODECHANGE_BOX_WAIT_SECONDS; }, Settings::NoFolder},
    {"UnpluggedForGoodReadOnlySettingsFile", Ends::Marked,
     [](SimulatedBox& box, int) { box.InjectFault(kWriteRequest, BoxFault::Unplug, 1, 0); },
     [](int) { return CODECHANGE_BOX_WAIT_SECONDS; }, Settings::ReadOnlyFile},
    {"UnpluggedForGoodSettingsFailing", Ends::Marked,
     [](SimulatedBox& box, int) { box.InjectFault(kWriteRequest, BoxFault::Unplug, 1, 0); },
     [](int) { return CODECHANGE_BOX_WAIT_SECONDS; }, Settings::FailingWrites},
};

// Each change with each fault, the box answering after each of the round
// trips it may take.
class FailingBox : public ::testing::TestWithParam<std::tuple<Change, Fault, double>> {};

TEST_P(FailingBox, ImageAndPEMAgreeOrThePEMIsNamedAsHoldingPartOfTheChange) {
    const auto& [c, fault, roundTrip] = GetParam();
    if (fault.settings == Settings::ReadOnlyFile && geteuid() == 0) GTEST_SKIP() << "root writes a read-only file";
    // At the same round trip: its time, and the time of the put-back that
    // follows a fault, follow the round trip alike.
    const Plain plain = PlainRun(c, roundTrip);
    const int n = plain.writes;
    ASSERT_GE(n, 2);
    for (const int k : FailingWrites(n)) {
        SCOPED_TRACE(testing::Message() << fault.name << " at write " << k << " of " << n);
        int faultBytes = 0;
        Car car(
            c,
            [&](SimulatedBox& box, int write, int bytes) {
                if (write != k) return;
                faultBytes = bytes;
                fault.inject(box, bytes);
            },
            roundTrip);
        const RunSettings settings(fault.settings, car.s.settings);
        const double started = car.s.clock.Elapsed();
        const bool done = car.Run();
        const double took = car.s.clock.Elapsed() - started;

        std::vector<const EPROM*> partial;
        for (const auto& [letter, image, before] :
             {std::tuple<char, const EPROM*, const QByteArray*>{char(BOX_TARGET_FUEL), &car.fuel, &car.fuelBefore},
              {char(BOX_TARGET_IGNITION), &car.ignition, &car.ignitionBefore}}) {
            if (image->GetECUType() == ECUTYPE_NONE) continue;
            SCOPED_TRACE(image == &car.fuel ? "fuel" : "ignition");
            const bool agrees = car.PEMAgrees(image == &car.fuel ? 1 : 2, *image);
            if (!done) {
                EXPECT_EQ(image->GetImage(), *before);
            }
            if (image->PEMHoldsPartialChange()) {
                EXPECT_FALSE(done);
                partial.push_back(image);
            } else {
                // Never the claim that all is well for a PEM that was not read back as the image.
                EXPECT_TRUE(agrees);
                EXPECT_TRUE(ReadBackAfterLastWrite(car.s.box, letter));
            }
            if (fault.ends != Ends::Marked) {
                EXPECT_FALSE(image->PEMHoldsPartialChange());
            }
        }
        const QString text = CodeChange_UndoneText(*c.fuel ? &car.fuel : nullptr, *c.ignition ? &car.ignition : nullptr);
        if (fault.ends == Ends::Marked) {
            // The box never answers again: nothing can be confirmed.
            EXPECT_FALSE(done);
            EXPECT_FALSE(partial.empty());
            EXPECT_TRUE(text.contains("may hold part of the change")) << text.toStdString();
            for (const EPROM* e : partial) {
                EXPECT_TRUE(text.contains(e == &car.fuel ? "LH (fuel)" : "EZK (ignition)")) << text.toStdString();
            }
            EXPECT_TRUE(text.contains("Before starting the engine")) << text.toStdString();
        } else if (!done) {
            EXPECT_TRUE(text.endsWith("as they were before the change.")) << text.toStdString();
        }
        if (fault.ends == Ends::PutBack) {
            EXPECT_FALSE(done);
        }
        // What the change itself says (the idle-controller exchange) in the same words.
        for (const QString& shown : car.s.prompter.Texts()) {
            if (shown.contains("as they were before the change")) {
                EXPECT_TRUE(partial.empty()) << shown.toStdString();
            }
            if (shown.contains("may hold part of the change")) {
                EXPECT_FALSE(partial.empty()) << shown.toStdString();
            }
        }
        // Each mark is in the settings too; one they cannot take is told at
        // once, in its own words only, and is gone after a restart, as told.
        QStringList told;
        for (const EPROM* e : partial) {
            const int16_t type = e->GetECUType();
            EXPECT_EQ(settings.MarkStored(type), settings.Why().isEmpty());
            if (!settings.Why().isEmpty()) told << PEMPartial_NotStoredText(type, settings.Why(), EPROM());
        }
        QStringList shownAboutSettings;
        for (const QString& shown : car.s.prompter.Texts())
            if (shown.contains("could not be saved")) shownAboutSettings << shown;
        shownAboutSettings.sort();
        told.sort();
        EXPECT_EQ(shownAboutSettings, told);
        if (!settings.Why().isEmpty() && !partial.empty()) {
            EXPECT_TRUE(told[0].contains(": " + settings.Why() + ". ")) << told[0].toStdString();
            EXPECT_TRUE(told[0].contains("load an image into that PEM with File > Open.")) << told[0].toStdString();
            if (settings.CanRestart()) {
                PEMPartial_Reset();
                for (const EPROM* e : partial) EXPECT_FALSE(e->PEMHoldsPartialChange()) << "after a restart";
            }
        }
        // The change's writes, as many going back, and the read-backs take at
        // most about twice its plain time; the fault's own waits come on top.
        EXPECT_LE(took, 2.5 * plain.seconds + 1.0 + fault.extraSeconds(faultBytes)) << "a bounded wait";
        // Whatever the wait showed has gone again.
        EXPECT_FALSE(Comms_LongOperationActive());
        EXPECT_FALSE(car.s.progress.Active());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryChange, FailingBox,
                         ::testing::Combine(::testing::ValuesIn(kChanges), ::testing::ValuesIn(kFaults),
                                            ::testing::ValuesIn(kOperationRoundTrips)),
                         [](const ::testing::TestParamInfo<std::tuple<Change, Fault, double>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name +
                                    "_" + SimulatedBox_RoundTripParamName(std::get<2>(info.param));
                         });

const Change& MafFilterChange() { return ChangeNamed("MafFilter"); }

// The undo waits in the progress window, with Cancel, while the box is gone;
// tab ticks talk to no box meanwhile, and a Cancel ends the wait at once.
TEST(UndoWait, WaitsWithCancelInTheProgressWindowAndStopsWhenCancelled) {
    ASSERT_STREQ(MafFilterChange().name, "MafFilter");
    Car car(MafFilterChange(), 3, Unplug::ForGood);
    bool busyMeanwhile = true, cancelShown = true;
    car.s.progress.OnUpdate([&] {
        busyMeanwhile = busyMeanwhile && Comms_LongOperationActive();
        cancelShown = cancelShown && car.s.progress.CancelShown();
    });
    car.s.progress.CancelAtUpdate(2);
    const double started = car.s.clock.Elapsed();
    EXPECT_FALSE(car.Run());
    EXPECT_EQ(car.s.progress.Captions(), QStringList{CODECHANGE_WAIT_CAPTION});
    EXPECT_TRUE(cancelShown);
    EXPECT_EQ(car.s.progress.Updates(), 2) << "no wait after the Cancel";
    EXPECT_TRUE(busyMeanwhile);
    EXPECT_LT(car.s.clock.Elapsed() - started, 1.0);
    EXPECT_EQ(car.fuel.GetImage(), car.fuelBefore);
    EXPECT_TRUE(car.fuel.PEMHoldsPartialChange());
    EXPECT_FALSE(car.s.progress.Active());
}

// Inside a longer operation with a progress window of its own (the
// feed-forward sweep), the wait for the box borrows that window and gives it
// back as it was: its caption, bar, Cancel button, and a Cancel the user
// clicked before the wait. A Cancel in the wait still ends the wait, and the
// PEM it gave up on is marked.
TEST(UndoWait, InsideALongerOperationItsWindowIsGivenBackAsItWas) {
    const QString outer = "Idle calibration running";
    for (const bool cancelledBefore : {false, true}) {
        for (const bool cancelInWait : {false, true}) {
            SCOPED_TRACE(testing::Message() << "Cancel clicked before: " << cancelledBefore
                                            << ", in the wait: " << cancelInWait);
            Car car(MafFilterChange(), 3, Unplug::ForGood);
            ProgressRecorder& progress = car.s.progress;
            Misc_ProgressStart(outer, 260);
            Misc_ProgressSetCancel(true);
            if (cancelledBefore) progress.CancelAtUpdate(1);
            Misc_ProgressUpdate(7);
            ASSERT_EQ(Misc_ProgressCancelled(), cancelledBefore);
            if (cancelInWait) progress.CancelAtUpdate(3);  // the wait's second update
            int waitUpdates = 0;
            bool waitCancelShown = true;
            progress.OnUpdate([&] {
                if (progress.Captions().last() != QLatin1String(CODECHANGE_WAIT_CAPTION)) return;
                ++waitUpdates;
                waitCancelShown = waitCancelShown && progress.CancelShown();
            });
            EXPECT_FALSE(car.Run());
            EXPECT_TRUE(car.fuel.PEMHoldsPartialChange());
            EXPECT_TRUE(waitCancelShown);
            if (cancelInWait)
                EXPECT_EQ(waitUpdates, 2) << "a Cancel in the wait ends it";
            else
                EXPECT_GT(waitUpdates, 10);
            EXPECT_EQ(progress.Captions().last(), outer);
            EXPECT_TRUE(progress.CancelShown());
            EXPECT_EQ(progress.Cancelled(), cancelledBefore);
            EXPECT_EQ(progress.Total(), 260);
            EXPECT_EQ(progress.LastCount(), 7);
            EXPECT_TRUE(progress.Active());
            EXPECT_EQ(progress.Ends(), 0) << "the window stays the operation's";
            Misc_ProgressEnd();
        }
    }
}

// The load-axis scale change is a long box operation from its first write
// to its last read-back, also when it fails and is put back: the tab ticks
// its progress steps let run leave the box alone meanwhile.
TEST(LoadScalingHoldsTheBox, EveryRequestAndStepOfTheChangeIsMadeWhileTheBoxIsHeld) {
    for (const char* name : {"LoadScalingWithMaps", "LoadScaling"}) {
        for (const int failAt : {0, 3, 40}) {
            SCOPED_TRACE(testing::Message() << name << ", failing at write " << failAt);
            Car car(ChangeNamed(name), [failAt](SimulatedBox& box, int k, int) {
                if (k == failAt) box.InjectFault(kWriteRequest, BoxFault::WrongStatus);
            });
            int requests = 0, requestsOutside = 0, steps = 0, stepsOutside = 0;
            for (const QByteArray& request : {kWriteRequest, kReadRequest}) {
                car.s.box.OnRequest(request, [&] {
                    ++requests;
                    if (!Comms_LongOperationActive()) ++requestsOutside;
                });
            }
            car.s.progress.OnUpdate([&] {
                ++steps;
                if (!Comms_LongOperationActive()) ++stepsOutside;
            });
            EXPECT_EQ(car.Run(), failAt == 0);
            EXPECT_GE(requests, failAt == 0 ? 55 : 2 * failAt);
            EXPECT_EQ(requestsOutside, 0);
            EXPECT_GT(steps, 0);
            EXPECT_EQ(stepsOutside, 0);
            EXPECT_FALSE(Comms_LongOperationActive()) << "held no longer than the change";
        }
    }
}

// A box that comes back reconnects through the link's paced reconnect: the
// undo goes on where it stopped, reads the touched bytes back, and only then
// says that all is back.
TEST(UndoWait, ABoxThatComesBackIsReadBackBeforeAllCountsAsBack) {
    Car car(MafFilterChange(), 4, Unplug::BackSoon);
    EXPECT_FALSE(car.Run());
    EXPECT_TRUE(car.PEMAgrees(1, car.fuel));
    EXPECT_FALSE(car.fuel.PEMHoldsPartialChange());
    EXPECT_GE(car.s.box.CountRequests(QByteArray(1, static_cast<char>(BOX_CMD_READ_RUNNING_PEM))), 2);
    EXPECT_EQ(CodeChange_UndoneText(&car.fuel),
              "The EPROM image and the PEM of the LH (fuel) ECU are as they were before the change.");
}

// Only what reads back counts: a PEM that reads other than the image after
// every byte went back (here a byte changed behind the undo's back) is
// named as holding part of the change.
TEST(UndoWait, APEMThatDoesNotReadAsTheImageIsNamed) {
    Car car(MafFilterChange(), 0, Unplug::ForGood);
    car.s.box.InjectFault(kWriteRequest, BoxFault::NoReply, 1);
    car.s.box.OnRequest(QByteArray(1, static_cast<char>(BOX_CMD_READ_RUNNING_PEM)), [&car] {
        car.s.box.PEM(1).content[0x3A80] = char(0x55);
    });
    EXPECT_FALSE(car.Run());
    EXPECT_EQ(car.fuel.GetImage(), car.fuelBefore);
    EXPECT_TRUE(car.fuel.PEMHoldsPartialChange());
    EXPECT_EQ(CodeChange_UndoneText(&car.fuel),
              "The PEM of the LH (fuel) ECU may hold part of the change: the Brightmoor device could not confirm "
              "that it was put back as it was. The EPROM image is as it was before the change.\r\n\r\nBefore "
              "starting the engine, load the LH (fuel) image into its PEM again: save it with File > Save LH (fuel) "
              "EPROM, then open the saved file with File > Open.");
}

// A whole upload puts the PEM and the image together again.
TEST(UndoWait, AnUploadClearsWhatAFailedChangeLeft) {
    Car car(MafFilterChange(), 2, Unplug::ForGood);
    EXPECT_FALSE(car.Run());
    ASSERT_TRUE(car.fuel.PEMHoldsPartialChange());
    car.s.box.Replug();
    car.s.box.SetIgnition(false);
    car.s.clock.Advance(7.0);
    car.s.prompter.OnMessage(QStringLiteral("Turn ignition ON"), [&car] { car.s.box.SetIgnition(true); });
    car.s.progress.OnUpdate([&car] {
        if (car.s.progress.Captions().last() == QStringLiteral("Turn ignition ON")) car.s.box.SetIgnition(true);
    });
    EXPECT_EQ(car.fuel.LoadToEmulator(), QString());
    EXPECT_TRUE(car.PEMAgrees(1, car.fuel));
    EXPECT_FALSE(car.fuel.PEMHoldsPartialChange());
}

// A change of the fuel image that failed and was put back: image and PEM
// as before the change, read back, and said so.
void ExpectFuelPutBack(Car& car) {
    EXPECT_EQ(car.fuel.GetImage(), car.fuelBefore);
    EXPECT_TRUE(car.PEMAgrees(1, car.fuel));
    EXPECT_FALSE(car.fuel.PEMHoldsPartialChange());
    EXPECT_TRUE(ReadBackAfterLastWrite(car.s.box, char(BOX_TARGET_FUEL)));
    EXPECT_EQ(CodeChange_UndoneText(&car.fuel),
              "The EPROM image and the PEM of the LH (fuel) ECU are as they were before the change.");
}

// The idle-controller exchange with the answer to block 10 (from 0, after
// the seven writes of the detour) later than the link waits for it, so that
// the block is sent again, and the request of block 11 lost: the late answer
// is not taken for block 11's, so the exchange goes through with every block
// in the PEM.
TEST(LateAnswers, TheExchangeIsDoneOnlyWithEveryBlockInThePEM) {
    constexpr int kBlock10 = 7 + 11;
    for (const double roundTrip : kOperationRoundTrips) {
        for (const double late : {2.0, 2.5, 3.0}) {
            SCOPED_TRACE(testing::Message() << "block 10 answered " << late << " s late, "
                                            << SimulatedBox_RoundTripName(roundTrip));
            Car car(
                ChangeNamed("IdleControllerToEnhanced"),
                [late](SimulatedBox& box, int k, int) {
                    if (k == kBlock10) box.InjectFault(kWriteRequest, BoxFault::LateReply, 1, late);
                    // After block 10 again.
                    if (k == kBlock10 + 2) box.InjectFault(kWriteRequest, BoxFault::LostRequest);
                },
                roundTrip);
            EXPECT_TRUE(car.Run());
            EXPECT_TRUE(car.PEMAgrees(1, car.fuel));
            EXPECT_FALSE(car.fuel.PEMHoldsPartialChange());
            EXPECT_TRUE(ReadBackAfterLastWrite(car.s.box, char(BOX_TARGET_FUEL)));
            EXPECT_TRUE(car.s.prompter.Texts().filter("failed").isEmpty());
        }
    }
}

// A read-back answer that comes later than the link waits for it is not taken
// for the next piece's: after a change that went through, and in the undo of
// one that failed (two pieces of two bytes each: 0.32 s for each answer).
TEST(LateAnswers, ALateReadBackAnswerIsNotTakenForTheNextPiece) {
    const Change& c = ChangeNamed("FixedIdleValveOn");
    for (const double roundTrip : kOperationRoundTrips) {
        SCOPED_TRACE(SimulatedBox_RoundTripName(roundTrip));
        {
            SCOPED_TRACE("the change went through");
            Car car(c, nullptr, roundTrip);
            car.s.box.InjectFault(kReadRequest, BoxFault::LateReply, 1, 0.5);
            EXPECT_TRUE(car.Run());
            EXPECT_TRUE(car.PEMAgrees(1, car.fuel));
            EXPECT_FALSE(car.fuel.PEMHoldsPartialChange());
        }
        {
            SCOPED_TRACE("the change was undone");
            Car car(
                c,
                [](SimulatedBox& box, int k, int) {
                    if (k != 4) return;
                    box.InjectFault(kWriteRequest, BoxFault::WrongStatus);
                    box.InjectFault(kReadRequest, BoxFault::LateReply, 1, 0.5);
                },
                roundTrip);
            EXPECT_FALSE(car.Run());
            ExpectFuelPutBack(car);
        }
    }
}

// The undo tries again what a box still on the link did not answer: one
// unanswered put-back (here of the MAF filter's jump byte, with the 96-byte
// code block still to go back after it) no longer ends the undo.
TEST(UndoRetries, AnUnansweredPutBackIsTriedAgain) {
    for (const double roundTrip : kOperationRoundTrips) {
        SCOPED_TRACE(SimulatedBox_RoundTripName(roundTrip));
        Car car(
            MafFilterChange(),
            [](SimulatedBox& box, int k, int) {
                if (k == 3) box.InjectFault(kWriteRequest, BoxFault::NoReply, 2);  // the write and its first put-back
            },
            roundTrip);
        EXPECT_FALSE(car.Run());
        ExpectFuelPutBack(car);
    }
}

// A box that is on the link but never answers again holds the undo's retries
// no longer than the wait for a box that has gone: here the MAF filter's code
// block (8.84 s for its answer, and as long again for a late one before the
// next request) and the first 61-byte piece of its read-back get no answer.
TEST(UndoRetries, ABoxThatStopsAnsweringIsTriedAgainWithinTheBound) {
    const Change& c = MafFilterChange();
    for (const double roundTrip : kOperationRoundTrips) {
        SCOPED_TRACE(SimulatedBox_RoundTripName(roundTrip));
        Car car(
            c,
            [](SimulatedBox& box, int k, int) {
                if (k != 1) return;
                box.InjectFault(kWriteRequest, BoxFault::NoReply, -1);
                box.InjectFault(kReadRequest, BoxFault::NoReply, -1);
            },
            roundTrip);
        const double started = car.s.clock.Elapsed();
        EXPECT_FALSE(car.Run());
        EXPECT_EQ(car.fuel.GetImage(), car.fuelBefore);
        EXPECT_TRUE(car.fuel.PEMHoldsPartialChange());
        // The write, its put-back and once more: that retry spent the bound.
        EXPECT_EQ(car.s.box.CountRequests(kWriteRequest), 3);
        EXPECT_EQ(car.s.box.CountRequests(kReadRequest), 1);
        // The write's wait; the put-back's and its retry's, each after waiting
        // out a late answer to the request before; the read's after that.
        const double blockWait = WriteWait(96), pieceWait = 61 * 0.003 * 20 + 0.2;
        EXPECT_LE(car.s.clock.Elapsed() - started, blockWait + 2 * (2 * blockWait) + blockWait + pieceWait + 0.1);
    }
}

}  // namespace
