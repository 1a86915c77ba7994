// Every change of several writes of a running ECU against a box that drops
// off the link in the middle of it: unplugged at one write and back half a
// second later, or unplugged for good. Afterwards the image is as it was
// before the change, and either its PEM reads as the image or the image says
// that its PEM may hold part of the change; never "put back" for a PEM that
// was not read back.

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
#include "image/running_pem_port.h"
#include "monitor/test_isv.h"
#include "monitor/test_tab.h"
#include "parameters/ezk_ignition_parameters.h"
#include "parameters/lh23_fuel_parameters.h"
#include "support/built_in.h"
#include "support/simulated_box.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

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

enum class Unplug { BackSoon, ForGood };

// The demo's car at a standstill with the ignition on: both PEMs hold the
// images, both ECUs run, the link is open and image writes go through it.
// Running-PEM write number `failAt` (from 1) unplugs the box.
struct Car {
    Car(const Change& c, int failAt, Unplug unplug) : change(c), fuel(Image(c.fuel)), ignition(Image(c.ignition)) {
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
        RunningPEMPort_Install([this, failAt, unplug](int32_t target, int32_t address, const QByteArray& bytes) {
            if (++writes == failAt) s.box.InjectFault(kWriteRequest, BoxFault::Unplug, 1, unplug == Unplug::BackSoon ? 0.5 : 0);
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

// The running-PEM writes the change makes when nothing fails, and the time they take.
struct Plain {
    int writes;
    double seconds;
};
Plain PlainRun(const Change& c) {
    Car car(c, 0, Unplug::ForGood);
    const double started = car.s.clock.Elapsed();
    EXPECT_TRUE(car.Run()) << c.name;
    EXPECT_EQ(car.writes, car.s.box.CountRequests(kWriteRequest));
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

class UnpluggedBox : public ::testing::TestWithParam<Change> {};

TEST_P(UnpluggedBox, ThePEMIsPutBackOrNamedAsHoldingPartOfTheChange) {
    const Change& c = GetParam();
    const Plain plain = PlainRun(c);
    const int n = plain.writes;
    // The change's writes, as many going back, and the read-back take at most
    // about twice its plain time; the wait for the box comes on top.
    const double work = 2.5 * plain.seconds + 1.0;
    ASSERT_GE(n, 2);
    for (const Unplug unplug : {Unplug::BackSoon, Unplug::ForGood}) {
        for (const int k : FailingWrites(n)) {
            SCOPED_TRACE(testing::Message() << (unplug == Unplug::BackSoon ? "back after 0.5 s" : "for good")
                                            << ", unplugged at write " << k << " of " << n);
            Car car(c, k, unplug);
            const double started = car.s.clock.Elapsed();
            EXPECT_FALSE(car.Run());
            EXPECT_EQ(car.fuel.GetImage(), car.fuelBefore);
            EXPECT_EQ(car.ignition.GetImage(), car.ignitionBefore);
            std::vector<const EPROM*> partial;
            for (const auto& [target, image] : {std::pair<int, const EPROM*>{1, &car.fuel}, {2, &car.ignition}}) {
                if (image->GetECUType() == ECUTYPE_NONE) continue;
                const bool agrees = car.PEMAgrees(target, *image);
                // Never the claim that all is back for a PEM that is not.
                if (!agrees) {
                    EXPECT_TRUE(image->PEMHoldsPartialChange()) << "PEM " << target;
                }
                if (unplug == Unplug::BackSoon) {
                    EXPECT_TRUE(agrees) << "PEM " << target;
                    EXPECT_FALSE(image->PEMHoldsPartialChange()) << "PEM " << target;
                }
                if (image->PEMHoldsPartialChange()) partial.push_back(image);
            }
            const EPROM* fuel = *c.fuel ? &car.fuel : nullptr;
            const EPROM* ignition = *c.ignition ? &car.ignition : nullptr;
            const QString text = CodeChange_UndoneText(fuel, ignition);
            if (unplug == Unplug::ForGood) {
                // The box never answers again: nothing can be confirmed.
                EXPECT_FALSE(partial.empty());
                EXPECT_TRUE(text.contains("may hold part of the change")) << text.toStdString();
                for (const EPROM* e : partial) {
                    EXPECT_TRUE(text.contains(e == &car.fuel ? "LH (fuel)" : "EZK (ignition)")) << text.toStdString();
                }
                EXPECT_TRUE(text.contains("Before starting the engine")) << text.toStdString();
                EXPECT_LE(car.s.clock.Elapsed() - started, work + CODECHANGE_BOX_WAIT_SECONDS) << "a bounded wait";
            } else {
                EXPECT_TRUE(text.endsWith("as they were before the change.")) << text.toStdString();
                EXPECT_LE(car.s.clock.Elapsed() - started, work + 1.5) << "the box is back after a second";
            }
            // Whatever the wait showed has gone again.
            EXPECT_FALSE(Comms_LongOperationActive());
            EXPECT_FALSE(car.s.progress.Active());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryChange, UnpluggedBox, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& info) { return info.param.name; });

const Change& MafFilterChange() { return kChanges[6]; }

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

}  // namespace
