#pragma once
// A car with the box for the transfer tests: both PEMs and ECUs on the
// simulated box, the fake clock, live update on, and a user at the car who
// switches the ignition as the progress dialog asks. Every progress update and
// message box stands for pending events: a tab timer ticking there must find
// the box taken by a long operation.

#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "support/bytes.h"
#include "support/image_test_support.h"
#include "support/simulated_box.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>

// A 16 kB image that identifies as LH 2.3 (fuel) or EZK (ignition), filled
// with a pattern that differs by seed.
inline QByteArray PemImage(int16_t ecu, int seed) {
    QByteArray bytes(16384, '\0');
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + seed + i / 251) & 0x7F);
    bytes.replace(ecu == 1 ? 0x3FF0 : 0x3FE0, 5, "QVL-D", 5);
    return bytes;
}

// What a failed operation must leave as it was.
struct ImageState {
    explicit ImageState(const EPROM& e)
        : image(e.GetImage()), saved(EPROMTestAccess::SavedCopy(e)), variant(e.GetImageVariant()),
          fileName(e.GetFileName()), fileFormat(e.GetFileFormat()) {}
    bool operator==(const ImageState&) const = default;
    QByteArray image, saved;
    int16_t variant;
    QString fileName;
    int16_t fileFormat;
};

// What the user is told where the box never confirmed that it gave the PEM
// of an ECU back (or ended the scan that would take it again).
inline const QString kLhMayNotRun =
    "The Brightmoor device did not confirm that it gave the PEM back to the LH ECU, which may not run. Switch the "
    "ignition off and on again before starting the engine.";
inline const QString kEzkMayNotRun =
    "The Brightmoor device did not confirm that it gave the PEM back to the EZK ECU, which may not run. Switch the "
    "ignition off and on again before starting the engine.";
inline const QString kBothMayNotRun =
    "The Brightmoor device did not confirm that it gave the PEMs back to the LH and EZK ECUs, which may not run. "
    "Switch the ignition off and on again before starting the engine.";

// What the user is told where the box never confirmed the end of a scan
// for the PEM of an ECU: an ignition off and on does not help while it
// scans.
inline const QString kLhScanMayRun =
    "The Brightmoor device did not confirm that it ended its scan for the PEM of the LH ECU. While it scans, it "
    "takes that PEM at every ignition-on and the ECU does not run: switching the ignition off and on is not enough. "
    "Connect the Brightmoor device to the computer and open the EPROM page: the scan is ended there as soon as the "
    "device answers, and the page shows until then that the ECU may not run.";
inline const QString kBothScanMayRun =
    "The Brightmoor device did not confirm that it ended its scan for the PEMs of the LH and EZK ECUs. While it "
    "scans, it takes those PEMs at every ignition-on and the ECUs do not run: switching the ignition off and on is "
    "not enough. Connect the Brightmoor device to the computer and open the EPROM page: the scan is ended there as "
    "soon as the device answers, and the page shows until then which ECUs may not run.";

// Answers the progress dialog the way a user at the car does: what to do at
// the n-th update (from 1) of a dialog with this caption.
using UserAction = std::function<void(const QString& caption, int n)>;

struct TransferBench {
    // The box answers after `roundTrip` seconds.
    explicit TransferBench(double roundTrip = SimulatedBox::kDefaultRoundTrip) {
        box.SetRoundTrip(roundTrip);
        EPROM_static_Reset();
        EPROM_static_SetLiveUpdate(true);
        Comms_ResetLongOperation();
        box.SetIgnition(true);
        clock.Advance(0.5);  // both PEMs booted, both ECUs run
        EXPECT_TRUE(Comms_Init());
        box.ClearJournal();
        progress.OnUpdate([this] { OnEvents(); });
        services.prompter.OnMessage("", [this] {
            if (!Comms_LongOperationActive()) ++unguardedEvents;
        });
        user = CooperativeUser();
    }
    ~TransferBench() {
        EXPECT_EQ(unguardedEvents, 0) << "a tab tick could have used the box inside a long operation";
        EXPECT_FALSE(Comms_LongOperationActive());
        EXPECT_FALSE(progress.Active()) << "every progress dialog is closed";
        EPROM_static_Reset();
    }

    // Switches the ignition off at the 3rd update of "Turn ignition OFF" and
    // on at the 2nd update of "Turn ignition ON".
    UserAction CooperativeUser() {
        return [this](const QString& caption, int n) {
            if (caption == "Turn ignition OFF" && n == 3) box.SetIgnition(false);
            if (caption == "Turn ignition ON" && n == 2) box.SetIgnition(true);
        };
    }
    // The user at the car, who also clicks Cancel in any dialog that is
    // still up at its 300th update: a wait that would never end shows as a
    // failure.
    UserAction PatientUser(UserAction also = {}) {
        return [this, also, cooperative = CooperativeUser()](const QString& caption, int n) {
            cooperative(caption, n);
            if (also) also(caption, n);
            if (n == 300) PressCancel();
        };
    }
    // The user clicks Cancel; the dialog sees it at its next update.
    void PressCancel() { progress.CancelAtUpdate(progress.Updates() + 1); }
    // The user clicks Cancel at the n-th update of whatever dialog shows.
    void CancelAtUpdate(int at) {
        user = [this, at](const QString&, int n) {
            if (n == at) PressCancel();
        };
    }
    // The box goes away and the link with it.
    void UnplugBox() {
        box.Unplug();
        Comms_ShutDown();
    }

    // The bench's view of pending events at a progress update.
    void OnEvents() {
        if (!Comms_LongOperationActive()) ++unguardedEvents;
        if (progress.Starts() != dialog) {
            dialog = progress.Starts();
            updatesInDialog = 0;
            dialogStartedAt.push_back(clock.Elapsed());
        }
        ++updatesInDialog;
        if (user) user(progress.Captions().last(), updatesInDialog);
    }

    // Holds both PEMs as the scan at ignition-on does.
    void HoldPems() {
        box.SetIgnition(false);
        EXPECT_TRUE(Comms_StartPEMScan(3));
        box.SetIgnition(true);
        clock.Advance(0.5);
        EXPECT_TRUE(Comms_EndPEMScan());
        box.ClearJournal();
    }

    int Requests(std::initializer_list<int> prefix) const { return box.CountRequests(Bytes(prefix)); }

    // From the n-th request beginning with `prefix` on (counted from 1), the
    // next `times` such requests get the fault (times < 0: every one).
    void FaultFrom(const QByteArray& prefix, int n, BoxFault fault, int times = 1) {
        box.OnRequest(prefix, [this, prefix, n, fault, times, seen = 0]() mutable {
            if (++seen == n) box.InjectFault(prefix, fault, times);
        });
    }

    SimulatedBoxServices services;
    SimulatedBox& box = services.box;
    FakeClock& clock = services.clock;
    ProgressRecorder& progress = services.progress;
    ScriptedPrompter& prompter = services.prompter;
    UserAction user;
    int unguardedEvents = 0;
    int dialog = -1;
    int updatesInDialog = 0;
    std::vector<double> dialogStartedAt;  // fake time of each dialog's first update
};
