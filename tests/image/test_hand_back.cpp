// What the box holds after an upload (with and without the PEM firmware
// update it offers) and after the download of both PEMs at ignition-on: no
// PEM and no scan, so that every ECU runs at once and at the next
// ignition-on, whatever one request or reply got lost on the way. The scan
// end, the select and the release are sent until the box confirms them;
// where it never does, the user is told which ECU may not run. All on the
// simulated box and the fake clock.

#include "transfer_bench.h"

#include "device/comms_long_operation.h"
#include "image/eprom_transfer.h"
#include "image/pem_give_back.h"
#include "image/pem_partial_change.h"
#include "support/round_trip_rows.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

const QByteArray kScanStart = Bytes({BOX_CMD_START_SCAN});
const QByteArray kScanEnd = Bytes({BOX_CMD_END_SCAN});
const QByteArray kSelect = Bytes({BOX_CMD_SELECT_PEM});
const QByteArray kRelease = Bytes({BOX_CMD_RELEASE_PEM});
const QByteArray kArm = Bytes({BOX_CMD_ARM_PEM_FIRMWARE});

const QString kFirmwareQuestion =
    "The firmware version on the Programmable EPROM Module is old (installed version is 0.99, required version is "
    "1.00). The firmware will now be upgraded. Click OK to continue or Cancel to skip upgrade.\r\n\r\nWarning! Do NOT "
    "turn ignition off while the firmware upgrade is in progress as this may render the EPROM Module unusable!";
const QString kUpgraded = "The firmware was successfully upgraded. The EPROM will now be loaded.";
const QString kCheckedButLhMayNotRun = "The image is in the PEM and was checked. " + kLhMayNotRun;
const QString kCheckedButLhScanMayRun = "The image is in the PEM and was checked. " + kLhScanMayRun;

enum class Operation { Upload, UploadWithPemFirmware, DownloadBoth };

std::string NameOf(Operation op) {
    switch (op) {
    case Operation::Upload: return "upload";
    case Operation::UploadWithPemFirmware: return "upload with the PEM firmware update";
    case Operation::DownloadBoth: return "download of both PEMs at ignition-on";
    }
    return {};
}

void PrintTo(Operation op, std::ostream* os) { *os << NameOf(op); }

std::string NameOf(BoxFault fault) { return fault == BoxFault::NoReply ? "reply lost" : "request lost"; }

// One operation on a car of its own, run the way its user runs it: the
// LH 2.3 image goes into the fuel ECU's PEM, whose firmware is old for the
// upload with the firmware update (the user agrees to it); both PEMs hold an
// image of their own for the download, which starts with the ignition off.
// The box answers after `roundTrip`.
struct Car {
    explicit Car(Operation op, double roundTrip = SimulatedBox::kDefaultRoundTrip) : b(roundTrip), op(op) {
        b.user = b.PatientUser();
        if (op == Operation::UploadWithPemFirmware) {
            b.box.PEM(1).firmwareVersion = QByteArray("0.99\0", 5);
            b.prompter.AnswerWhen("The firmware will now be upgraded.", MsgAnswer::OK);
        }
        if (op == Operation::DownloadBoth) {
            b.box.SetIgnition(false);
            b.box.PEM(1).content = PemImage(1, 31);
            b.box.PEM(2).content = PemImage(2, 37);
            EPROM_static_SetFileOpenHandler(
                [this](std::shared_ptr<EPROM> e, int16_t pem) { opened.emplace_back(pem, e->GetImage()); });
        }
        pemsBefore = {b.box.PEM(1).content, b.box.PEM(2).content};
    }

    // What the upload returned; the download returns nothing.
    QString Go() {
        if (op == Operation::DownloadBoth) {
            EPROM_static_DownloadAtIgnitionOn();
            return QString();
        }
        return image->LoadToEmulator();
    }

    // The n-th request beginning with `prefix` (from 1) gets the fault;
    // Faulted() tells whether the operation sent that many.
    void FaultAt(const QByteArray& prefix, int n, BoxFault fault) {
        b.FaultFrom(prefix, n, fault);
        b.box.OnRequest(prefix, [this, prefix, n, seen = 0]() mutable {
            if (++seen == n) faulted = true;
        });
    }

    // What must hold at the end, whatever the operation said: the box holds
    // no PEM and runs no scan; after the user switches the ignition off and
    // on both ECUs run; the upload's PEM holds the new image or its old one
    // whole, or is marked; a download wrote nothing.
    void ExpectEverythingGivenBack() {
        EXPECT_FALSE(b.box.PemHeld(1));
        EXPECT_FALSE(b.box.PemHeld(2));
        EXPECT_FALSE(b.box.ScanActive());
        b.box.SetIgnition(false);
        b.clock.Advance(1.0);
        b.box.SetIgnition(true);
        b.clock.Advance(1.0);
        EXPECT_TRUE(b.box.EcuRunning(1)) << "after the ignition was off and on";
        EXPECT_TRUE(b.box.EcuRunning(2)) << "after the ignition was off and on";
        ExpectNoImageMixedUnmarked();
    }

    // The same without the ignition switched off and on: both ECUs run at
    // once (once their PEMs booted, `bootedBy` seconds from now at the latest).
    void ExpectEveryEcuRunsAtOnce(double bootedBy = 1.0) {
        EXPECT_FALSE(b.box.PemHeld(1));
        EXPECT_FALSE(b.box.PemHeld(2));
        EXPECT_FALSE(b.box.ScanActive());
        b.clock.Advance(bootedBy);
        EXPECT_TRUE(b.box.IgnitionOn());
        EXPECT_TRUE(b.box.EcuRunning(1));
        EXPECT_TRUE(b.box.EcuRunning(2));
        ExpectNoImageMixedUnmarked();
    }

    void ExpectNoImageMixedUnmarked() {
        if (op == Operation::DownloadBoth) {
            EXPECT_EQ(b.box.PEM(1).content, pemsBefore.first);
            EXPECT_EQ(b.box.PEM(2).content, pemsBefore.second);
        } else {
            const QByteArray& pem = b.box.PEM(1).content;
            EXPECT_TRUE(pem == image->GetImage() || pem == pemsBefore.first || PEMPartial_IsMarked(ECUTYPE_LH23))
                << "an image mixed from two, not marked";
            EXPECT_EQ(b.box.PEM(2).content, pemsBefore.second);
        }
    }

    // What the operation says when it went through: the upload returns
    // nothing and tells nothing beyond the firmware question and its
    // outcome, the download opens both images and tells nothing; `also` are
    // the messages that follow.
    void ExpectDone(const QString& returned, const QStringList& also = {}) {
        EXPECT_EQ(returned, "");
        const QStringList firmware =
            op == Operation::UploadWithPemFirmware ? QStringList{kFirmwareQuestion, kUpgraded} : QStringList{};
        EXPECT_EQ(b.prompter.Texts(), firmware + also);
        if (op == Operation::DownloadBoth) {
            const std::vector<std::pair<int16_t, QByteArray>> both{{PEM_TARGET_FUEL, pemsBefore.first},
                                                                   {PEM_TARGET_IGNITION, pemsBefore.second}};
            EXPECT_EQ(opened, both);
        } else {
            EXPECT_EQ(b.box.PEM(1).content, image->GetImage());
            EXPECT_FALSE(PEMPartial_IsMarked(ECUTYPE_LH23));
        }
        if (op == Operation::UploadWithPemFirmware) {
            EXPECT_FALSE(b.box.PEM(1).firmware.isEmpty()) << "the PEM took the firmware";
        }
    }

    TransferBench b;
    Operation op;
    std::unique_ptr<EPROM> image = [] {
        auto e = std::make_unique<EPROM>();
        e->LoadFromArray(PemImage(1, 3));
        return e;
    }();
    std::pair<QByteArray, QByteArray> pemsBefore;
    std::vector<std::pair<int16_t, QByteArray>> opened;
    bool faulted = false;
};

// How often each operation sends each command when nothing goes wrong: the
// places a fault can hit. The upload scans once, selects the PEM and releases
// it. The firmware update offered after the select scans again for the PEM
// restarting in its new firmware, and selects it again. The download selects
// each PEM for its download and again for its hand-back.
struct Places {
    int scanStarts, scanEnds, selects, releases, arms;
};

Places PlacesOf(Operation op) {
    switch (op) {
    case Operation::Upload: return {1, 1, 1, 1, 0};
    case Operation::UploadWithPemFirmware: return {2, 2, 2, 1, 1};
    case Operation::DownloadBoth: return {1, 1, 4, 2, 0};
    }
    return {};
}

// A command of the box protocol and how often an operation sends it.
struct Command {
    const char* name;
    QByteArray prefix;
    int places;
};

using LossCheck = std::function<void(Car& run, const Command& lost, int n, BoxFault fault, const QString& returned)>;

// Runs the operation once for each place of each command and each way of
// losing it there (its request or its reply), the box answering after
// `roundTrip`; `check` looks at what the run said, and everything must be
// given back at the end.
void ForEachLoss(Operation op, double roundTrip, const std::vector<Command>& commands, const LossCheck& check) {
    for (const Command& command : commands) {
        for (int n = 1; n <= command.places; ++n) {
            for (const BoxFault fault : {BoxFault::NoReply, BoxFault::LostRequest}) {
                SCOPED_TRACE(NameOf(op) + ": " + command.name + " " + std::to_string(n) + ", " + NameOf(fault));
                Car run(op, roundTrip);
                run.FaultAt(command.prefix, n, fault);
                const QString returned = run.Go();
                EXPECT_TRUE(run.faulted);
                check(run, command, n, fault, returned);
                run.ExpectEverythingGivenBack();
            }
        }
    }
}

// Each operation at each of the round trips the box may answer after.
class HandBack : public ::testing::TestWithParam<std::tuple<Operation, double>> {
protected:
    static Operation Op() { return std::get<0>(GetParam()); }
    static double RoundTrip() { return std::get<1>(GetParam()); }
};

// With nothing lost, each command goes out at the places the tables below
// name, once each, and everything is given back.
TEST_P(HandBack, ControlRunWithoutFault) {
    Car run(Op(), RoundTrip());
    run.ExpectDone(run.Go());
    const Places places = PlacesOf(Op());
    EXPECT_EQ(run.b.box.CountRequests(kScanStart), places.scanStarts);
    EXPECT_EQ(run.b.box.CountRequests(kScanEnd), places.scanEnds);
    EXPECT_EQ(run.b.box.CountRequests(kSelect), places.selects);
    EXPECT_EQ(run.b.box.CountRequests(kRelease), places.releases);
    EXPECT_EQ(run.b.box.CountRequests(kArm), places.arms);
    run.ExpectEverythingGivenBack();
}

// One scan end, select or release lost, its request or its reply, at each
// place the operation sends it: the command is sent again until the box
// confirms it, and the operation goes through as without the fault. A
// release whose answer got lost is refused when sent again (the box has
// nothing selected to release any more): the box then answers that it no
// longer holds the PEM.
TEST_P(HandBack, OneScanEndSelectOrReleaseLost) {
    const Places places = PlacesOf(Op());
    ForEachLoss(Op(), RoundTrip(),
                {{"scan end", kScanEnd, places.scanEnds},
                 {"select", kSelect, places.selects},
                 {"release", kRelease, places.releases}},
                [&](Car& run, const Command&, int, BoxFault, const QString& returned) {
                    run.ExpectDone(returned);
                    EXPECT_TRUE(PEMGiveBack_Owed().Empty());
                });
}

// A scan start or a PEM firmware arm lost, its request or its reply: what
// the operation says then is not looked at here, but no PEM is left held, no
// scan runs, and no image is left mixed without its mark.
TEST_P(HandBack, OneScanStartOrArmLost) {
    const Places places = PlacesOf(Op());
    ForEachLoss(Op(), RoundTrip(), {{"scan start", kScanStart, places.scanStarts}, {"arm", kArm, places.arms}},
                [](Car&, const Command&, int, BoxFault, const QString&) {});
}

INSTANTIATE_TEST_SUITE_P(Operations, HandBack,
                         ::testing::Combine(::testing::Values(Operation::Upload, Operation::UploadWithPemFirmware,
                                                              Operation::DownloadBoth),
                                            ::testing::ValuesIn(kOperationRoundTrips)),
                         [](const ::testing::TestParamInfo<std::tuple<Operation, double>>& info) {
                             std::string name;
                             switch (std::get<0>(info.param)) {
                             case Operation::Upload: name = "Upload"; break;
                             case Operation::UploadWithPemFirmware: name = "UploadWithPemFirmware"; break;
                             case Operation::DownloadBoth: name = "DownloadBoth"; break;
                             }
                             return name + "_" + SimulatedBox_RoundTripParamName(std::get<1>(info.param));
                         });

// A box that never confirms: every request of one command from its n-th on
// is lost. The user is told which ECU may not run and what gets it running
// (to switch the ignition off and on, which is not enough while the box
// still scans), in the upload's failure text or in a message of its own,
// and the EPROM page shows it.
TEST(HandBackNeverConfirmed, TheUserIsToldWhichEcuMayNotRun) {
    struct Case {
        const char* name;
        Operation op;
        QByteArray prefix;
        int from;
        QString returned;
        QStringList messages;
        int held;       // PEMScanMask of the PEMs that stay with the box
        bool scanning;  // the scan goes on
    };
    const Case cases[] = {
        {"upload: the scan end", Operation::Upload, kScanEnd, 1, "", {kCheckedButLhScanMayRun}, 0, true},
        {"upload: the select after the scan", Operation::Upload, kSelect, 1,
         "Connection to ECU lost. " + kLhMayNotRun, {}, PEM_SCAN_FUEL, false},
        {"upload: the release", Operation::Upload, kRelease, 1, "", {kCheckedButLhMayNotRun}, PEM_SCAN_FUEL, false},
        // The update is not confirmed whole, and the upload goes on.
        {"upload: the scan end of the PEM firmware update", Operation::UploadWithPemFirmware, kScanEnd, 2, "",
         {kFirmwareQuestion, "Firmware upgrade failed!", kCheckedButLhScanMayRun}, 0, true},
        {"download: the scan end", Operation::DownloadBoth, kScanEnd, 1, "", {kBothScanMayRun}, 0, true},
        {"download: the LH PEM's select", Operation::DownloadBoth, Bytes({BOX_CMD_SELECT_PEM, 'L'}), 1, "",
         {"Failed to connect LH ECU", kLhMayNotRun}, PEM_SCAN_FUEL, false},
        {"download: the hand-back of the EZK PEM", Operation::DownloadBoth, kRelease, 2, "", {kEzkMayNotRun},
         PEM_SCAN_IGNITION, false},
    };
    EachRowAtEachRoundTrip(cases, [&](const Case& c, double roundTrip) {
        Car run(c.op, roundTrip);
        run.b.FaultFrom(c.prefix, c.from, BoxFault::LostRequest, -1);
        EXPECT_EQ(run.Go(), c.returned);
        EXPECT_EQ(run.b.prompter.Texts(), c.messages);
        for (const ShownMessage& m : run.b.prompter.Messages()) {
            EXPECT_EQ(m.title, "Brightmoor");
            EXPECT_EQ(m.buttons, m.text == kFirmwareQuestion ? MsgButtons::OKCancel : MsgButtons::OKOnly);
        }
        EXPECT_EQ(run.b.box.PemHeld(1), (c.held & PEM_SCAN_FUEL) != 0);
        EXPECT_EQ(run.b.box.PemHeld(2), (c.held & PEM_SCAN_IGNITION) != 0);
        EXPECT_EQ(run.b.box.ScanActive(), c.scanning);
        // What the EPROM page shows until the box confirms it.
        EXPECT_EQ(PEMGiveBack_Owed().scan != 0, c.scanning);
        EXPECT_EQ(PEMGiveBack_Owed().pems, c.held);
    });
}

// The user clicks Cancel while waiting for the ignition to come on, just as a
// PEM reported: that PEM goes back to its ECU, and nothing is said.
TEST(HandBackAfterCancel, APemThatReportedIsHandedBack) {
    struct Case {
        const char* name;
        Operation op;
        std::function<void(Car&)> setup;
        QString returned;
    };
    const Case cases[] = {
        // The user switches the ignition on and clicks Cancel at once; the
        // PEM reports to the poll that follows.
        {"upload", Operation::Upload,
         [](Car& r) {
             r.b.box.PEM(1).scanDelay = 0;
             r.b.user = [&r, cooperative = r.b.CooperativeUser()](const QString& caption, int n) {
                 if (caption == "Turn ignition ON" && n == 1) r.b.progress.CancelAtUpdate(r.b.progress.Updates() + 1);
                 cooperative(caption, n);
             };
         },
         "Cancelled by user"},
        // The EZK PEM does not report, so the wait goes on after the LH PEM did.
        {"download", Operation::DownloadBoth,
         [](Car& r) {
             r.b.box.PEM(2).present = false;
             r.b.user = [&r, cooperative = r.b.CooperativeUser()](const QString& caption, int n) {
                 cooperative(caption, n);
                 if (r.b.box.PemHeld(1)) r.b.PressCancel();
             };
         },
         ""},
    };
    EachRowAtEachRoundTrip(cases, [&](const Case& c, double roundTrip) {
        Car run(c.op, roundTrip);
        c.setup(run);
        EXPECT_EQ(run.Go(), c.returned);
        EXPECT_TRUE(run.b.prompter.Texts().isEmpty());
        EXPECT_TRUE(run.opened.empty());
        EXPECT_EQ(run.b.box.CountRequests(Bytes({BOX_CMD_RELEASE_PEM})), 1) << "the PEM had reported";
        EXPECT_FALSE(run.b.box.PemHeld(1));
        EXPECT_TRUE(run.b.box.EcuRunning(1));
        EXPECT_EQ(run.b.box.PEM(1).content, run.pemsBefore.first) << "nothing written";
    });
}

// ---------------------------------------------------------------- a PEM that boots late

// A wanted PEM that boots while a scan runs reports to it and is held by the
// box, its ECU not running until the box lets it go: also when it boots
// after the last poll the box answered, until the box handles the scan end.
// The rows sweep a late PEM's boot across the end of the scan, in steps
// finer than a poll and at the moments the box's own journal shows (its
// last poll and its scan end), with the box answering at once and 2 ms after
// a request. Whatever the moment, what the operation says is true, the box
// holds no PEM at the end, and every ECU runs without the ignition switched
// off and on.

const QString kNoEcu = "No ECU with Brightmoor Programmable EPROM Module was found";
const QString kNoEcus = "No ECUs with Brightmoor Programmable EPROM Modules were detected.";
const QString kNoEzk =
    "No EZK ECU with Brightmoor Programmable EPROM Module was found. Only the EPROM from the LH 2.3 ECU will be "
    "downloaded.";
const QString kUpgradeFailed = "Firmware upgrade failed!";
const QString kLostAfterUpgrade =
    "Connection to ECU lost: the PEM now holds an incomplete image; upload again before starting the engine.";
const QString kRetryAfterUpgrade =
    kLostAfterUpgrade + "\r\n\r\nClick Retry to upload the image again, or Cancel to stop.";
const QByteArray kScanResult = Bytes({BOX_CMD_SCAN_RESULT});
const QByteArray kIgnition = Bytes({BOX_CMD_IGNITION});

// The scan whose end the boot is swept across: the one of the wait for
// ignition-on, or the one of the PEM firmware update, for the PEM restarting
// in its new firmware (the upload's PEM; it boots `delay` after the arm).
enum class LateScan { IgnitionOn, PemFirmwareRestart };

struct LateCase {
    const char* name;
    Operation op;
    LateScan scan;
    int16_t late;  // PEMScanMask of the PEMs that boot late; the others boot at the usual time
};

const LateCase kLateCases[] = {
    {"UploadLatePem", Operation::Upload, LateScan::IgnitionOn, PEM_SCAN_FUEL},
    {"UploadBothLate", Operation::Upload, LateScan::IgnitionOn, PEM_SCAN_FUEL | PEM_SCAN_IGNITION},
    {"UploadWithPemFirmwareLatePem", Operation::UploadWithPemFirmware, LateScan::IgnitionOn, PEM_SCAN_FUEL},
    {"UploadWithPemFirmwareBothLate", Operation::UploadWithPemFirmware, LateScan::IgnitionOn,
     PEM_SCAN_FUEL | PEM_SCAN_IGNITION},
    {"PemFirmwareUpdateLateRestart", Operation::UploadWithPemFirmware, LateScan::PemFirmwareRestart, PEM_SCAN_FUEL},
    {"DownloadLateEzkPem", Operation::DownloadBoth, LateScan::IgnitionOn, PEM_SCAN_IGNITION},
    {"DownloadBothLate", Operation::DownloadBoth, LateScan::IgnitionOn, PEM_SCAN_FUEL | PEM_SCAN_IGNITION},
};

// One request lost, its own request or its reply (at the n-th request
// beginning with `prefix`).
struct LateFault {
    QByteArray prefix;  // empty: no fault
    BoxFault fault = BoxFault::NoReply;
};

// One request as the box saw it: when it came, and what the box held and
// whether it scanned as it came (before it acted on it).
struct Seen {
    double time;
    QByteArray bytes;
    bool scanning;
    bool held[2];
};

// The moments of the sweep's scan as the box saw them, counted from the
// late PEMs' power-up (the ignition-on, or the PEM firmware arm): the last
// poll before the box handled the scan end, and that scan end.
struct ScanWindow {
    double lastPoll = 0;
    double end = 0;
    int polls = 0;             // scan-result polls up to the end, in the whole run
    int ignitionQuestions = 0;  // ignition questions up to the end, in the whole run
    int scanEnds = 0;           // scan ends up to the one the box handled
};

// One operation whose late PEMs boot `delay` s after their power-up.
struct LateRun {
    LateRun(const LateCase& lateCase, double roundTrip, double delay) : c(lateCase), run(lateCase.op) {
        SimulatedBox& box = run.b.box;
        box.SetRoundTrip(roundTrip);
        for (const int16_t t : {PEM_TARGET_FUEL, PEM_TARGET_IGNITION}) {
            if (!(c.late & t)) continue;
            if (c.scan == LateScan::IgnitionOn)
                box.PEM(t).scanDelay = delay;
            else
                box.PEM(t).flashTime = delay - box.PEM(t).scanDelay;
        }
        run.b.user = [this, delay, user = run.b.user](const QString& caption, int n) {
            const bool on = run.b.box.IgnitionOn();
            user(caption, n);
            if (!on && run.b.box.IgnitionOn() && c.scan == LateScan::IgnitionOn) {
                poweredUpAt = run.b.clock.Elapsed();
                bootAt = poweredUpAt + delay;
            }
        };
        box.OnRequest(kArm, [this, delay] {
            if (c.scan != LateScan::PemFirmwareRestart) return;
            poweredUpAt = run.b.box.Journal().back().time;
            bootAt = poweredUpAt + delay;
        });
        box.OnRequest(QByteArray(), [this] { Note(run.b.box.Journal().back()); });
    }

    void Note(const BoxRequest& r) {
        seen.push_back({r.time, r.bytes, run.b.box.ScanActive(), {run.b.box.PemHeld(1), run.b.box.PemHeld(2)}});
    }

    QString Go() {
        const QString returned = run.Go();
        Note({run.b.clock.Elapsed(), QByteArray(), true});  // the box as the operation left it
        return returned;
    }

    // The request with which the box ended the sweep's scan: the first scan
    // end it handled, or for the PEM firmware restart the first after the
    // arm. -1 when it never did.
    int EndOfScan() const {
        bool armed = c.scan == LateScan::IgnitionOn;
        for (size_t i = 0; i + 1 < seen.size(); ++i) {
            if (seen[i].bytes.startsWith(kArm)) armed = true;
            if (armed && seen[i].scanning && !seen[i + 1].scanning) return static_cast<int>(i);
        }
        return -1;
    }

    ScanWindow Window() const {
        ScanWindow w;
        const int end = EndOfScan();
        EXPECT_GE(end, 0) << "the box ended the scan";
        if (end < 0) return w;
        w.end = seen[static_cast<size_t>(end)].time - poweredUpAt;
        for (int i = 0; i <= end; ++i) {
            const Seen& r = seen[static_cast<size_t>(i)];
            if (r.bytes.startsWith(kScanResult)) {
                ++w.polls;
                w.lastPoll = r.time - poweredUpAt;
            }
            if (r.bytes.startsWith(kIgnition)) ++w.ignitionQuestions;
            if (r.bytes.startsWith(kScanEnd)) ++w.scanEnds;
        }
        return w;
    }

    // The late PEMs (PEMScanMask) the box held once it had ended the sweep's scan.
    int16_t HeldAtEnd() const {
        const int end = EndOfScan();
        if (end < 0) return 0;
        const Seen& after = seen[static_cast<size_t>(end) + 1];
        const int held = (after.held[0] ? PEM_SCAN_FUEL : 0) | (after.held[1] ? PEM_SCAN_IGNITION : 0);
        return static_cast<int16_t>(c.late & held);
    }

    // What the operation said is true of what the box held when it ended the
    // scan, and at the end every ECU runs, no PEM held.
    void ExpectTrue(const QString& returned) {
        const int16_t held = HeldAtEnd();
        const int16_t found = static_cast<int16_t>(((PEM_SCAN_FUEL | PEM_SCAN_IGNITION) & ~c.late) | held);
        if (c.op == Operation::DownloadBoth) {
            if (found == (PEM_SCAN_FUEL | PEM_SCAN_IGNITION)) {
                run.ExpectDone(returned);
            } else {
                EXPECT_EQ(returned, "");
                EXPECT_EQ(run.b.prompter.Texts(), QStringList{found ? kNoEzk : kNoEcus});
                std::vector<std::pair<int16_t, QByteArray>> opened;
                if (found) opened.emplace_back(PEM_TARGET_FUEL, run.pemsBefore.first);
                EXPECT_EQ(run.opened, opened);
            }
        } else if (found & PEM_SCAN_FUEL) {
            run.ExpectDone(returned);
        } else if (c.scan == LateScan::IgnitionOn) {
            EXPECT_EQ(returned, kNoEcu);
            EXPECT_TRUE(run.b.prompter.Texts().isEmpty()) << run.b.prompter.Texts().join(" | ").toStdString();
        } else {
            // The PEM restarted after the update's scan: the box does not
            // hold it, so nothing went in after the firmware.
            EXPECT_EQ(returned, kLostAfterUpgrade);
            EXPECT_EQ(run.b.prompter.Texts(), (QStringList{kFirmwareQuestion, kUpgradeFailed, kRetryAfterUpgrade}));
            EXPECT_TRUE(PEMPartial_IsMarked(ECUTYPE_LH23));
        }
        run.ExpectEveryEcuRunsAtOnce(std::max(0.5, bootAt - run.b.clock.Elapsed() + 0.05));
    }

    const LateCase& c;
    Car run;
    std::vector<Seen> seen;
    double poweredUpAt = 0;
    double bootAt = 0;
};

// Never during the scan of any operation here.
constexpr double kNeverDuringTheScan = 1000.0;

// The boots of the sweep, counted from the late PEMs' power-up: across the
// window from well before the last poll to after the scan end, in steps of
// `step`, and at the moments the box saw (just after the last poll, in the
// middle, just before, at and just after the scan end).
std::vector<double> BootsAcross(const ScanWindow& w, double step) {
    std::vector<double> boots;
    for (double at = w.lastPoll - 0.15; at < w.end + 0.1; at += step) boots.push_back(at);
    for (const double at : {w.lastPoll + 1e-4, (w.lastPoll + w.end) / 2, w.end - 1e-4, w.end, w.end + 1e-4})
        boots.push_back(at);
    return boots;
}

struct LateParam {
    LateCase c;
    double roundTrip;
};

// Every case, or those of one late PEM and the download of both (where a
// second late PEM, one the upload does not ask for, adds nothing).
std::vector<LateParam> LateParams(bool onePem = false) {
    std::vector<LateParam> params;
    for (const LateCase& c : kLateCases) {
        if (onePem && c.op != Operation::DownloadBoth && c.late != PEM_SCAN_FUEL) continue;
        for (const double roundTrip : {0.0, 0.002}) params.push_back({c, roundTrip});
    }
    return params;
}

std::string LateParamName(const ::testing::TestParamInfo<LateParam>& info) {
    return std::string(info.param.c.name) + (info.param.roundTrip > 0 ? "RoundTrip2ms" : "Instant");
}

void PrintTo(const LateParam& p, std::ostream* os) {
    *os << p.c.name << ", round trip " << p.roundTrip * 1000 << " ms";
}

class LatePem : public ::testing::TestWithParam<LateParam> {
protected:
    // The window of the sweep's scan, from a run whose late PEMs never boot
    // during the scan, with `fault` at the n-th request of its kind.
    ScanWindow Calibrate(const LateFault& fault = {}, int n = 0) {
        LateRun calibration(GetParam().c, GetParam().roundTrip, kNeverDuringTheScan);
        if (!fault.prefix.isEmpty()) calibration.run.FaultAt(fault.prefix, n, fault.fault);
        calibration.Go();
        return calibration.Window();
    }

    // One run whose late PEMs boot at `boot`, checked; the late PEMs the
    // box held once it ended the scan.
    int16_t RunAt(double boot, const LateFault& fault = {}, int n = 0) {
        SCOPED_TRACE("boot " + std::to_string(boot) + " s after the power-up");
        LateRun r(GetParam().c, GetParam().roundTrip, boot);
        if (!fault.prefix.isEmpty()) r.run.FaultAt(fault.prefix, n, fault.fault);
        r.ExpectTrue(r.Go());
        return r.HeldAtEnd();
    }
};

// The boot swept across the end of the scan, and the controls: a PEM
// booting at the usual time, and one that never boots during the scan.
TEST_P(LatePem, BootSweptAcrossTheEndOfTheScan) {
    const ScanWindow w = Calibrate();
    ASSERT_GT(w.polls, 0);
    if (GetParam().roundTrip > 0) {
        ASSERT_GT(w.end, w.lastPoll) << "the box takes time between its last poll and the scan end";
    }
    const bool restart = GetParam().c.scan == LateScan::PemFirmwareRestart;
    for (const double boot : BootsAcross(w, 0.02)) RunAt(boot);
    if (GetParam().roundTrip > 0) {
        EXPECT_NE(RunAt(w.lastPoll + 1e-4), 0) << "a PEM booting just after the last poll is taken by the scan";
    }
    EXPECT_NE(RunAt(restart ? 1.2 : 0.2), 0);  // the usual time
    EXPECT_EQ(RunAt(restart ? 10.0 : 3.0), 0);  // after the scan
}

class LatePemLoss : public LatePem {};

// One request or reply lost on the scan end or on the last poll of the
// sweep's scan (the scan result, or the ignition question with it), with
// the boot at the moments of the window the box saw then.
TEST_P(LatePemLoss, OneRequestOrReplyLostOnTheScanEndOrTheLastPoll) {
    const ScanWindow plain = Calibrate();
    const bool restart = GetParam().c.scan == LateScan::PemFirmwareRestart;
    struct Place {
        const char* name;
        QByteArray prefix;
        int n;
    };
    std::vector<Place> places{{"scan end", kScanEnd, plain.scanEnds}, {"last poll", kScanResult, plain.polls}};
    // The update's scan polls only the scan result.
    if (!restart) places.push_back({"last ignition question", kIgnition, plain.ignitionQuestions});
    for (const Place& place : places) {
        for (const BoxFault lost : {BoxFault::LostRequest, BoxFault::NoReply}) {
            const LateFault fault{place.prefix, lost};
            SCOPED_TRACE(std::string(place.name) + ", " + NameOf(lost));
            const ScanWindow w = Calibrate(fault, place.n);
            const double span = w.end - w.lastPoll;
            for (const double boot : {w.lastPoll - 0.1, w.lastPoll + 1e-4, w.lastPoll + span / 3,
                                      w.lastPoll + 2 * span / 3, w.end - 1e-4, w.end, w.end + 1e-4, w.end + 0.1})
                RunAt(boot, fault, place.n);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, LatePem, ::testing::ValuesIn(LateParams()), LateParamName);
INSTANTIATE_TEST_SUITE_P(Operations, LatePemLoss, ::testing::ValuesIn(LateParams(true)), LateParamName);

// ---------------------------------------------------------------- a box that drops off the link

// The box drops off the link (its USB lost) as a request of the scan end or
// of the hand-back goes out, at every place an operation sends one, and at
// the last poll of the PEM firmware update's scan: the request reaches the
// box and only its answer is lost, or it goes with the box. The box comes
// back 0.05 s or 1 s later, or only when the user plugs it in again as
// told. What the box must carry out for the ECUs to run is sent again once
// it is back, before the operation ends; where it cannot be, the user is
// told what gets the ECUs running, and doing that does. Nothing is said to
// have gone through that did not.

const QString kOpenTheEPROMPage = "Connect the Brightmoor device to the computer and open the EPROM page";
const QString kSwitchOffAndOn = "Switch the ignition off and on again";
const QString kUpgraded2 = "The firmware was successfully upgraded.";
// A box on USB answers within 2 ms, now and then within 10 or 20 ms.
constexpr std::array<double, 3> kDropOffRoundTrips = {0.002, 0.010, 0.020};

struct DropOffPlace {
    const char* name;
    Operation op;
    QByteArray prefix;
    int n;  // the n-th request beginning with `prefix`; 0: the last one of a run without fault
    // The PEM restarts in its new firmware this long after the arm, after
    // every poll of the update's scan (0: as usual, at the poll that finds
    // it). The update then fails, and so does the upload after it.
    double restartAfterArm = 0;
};

const DropOffPlace kDropOffPlaces[] = {
    {"upload: scan end", Operation::Upload, kScanEnd, 1},
    {"upload: release", Operation::Upload, kRelease, 1},
    {"upload with the PEM firmware update: scan end at ignition-on", Operation::UploadWithPemFirmware, kScanEnd, 1},
    {"PEM firmware update: the last poll of its scan, the PEM restarting after it", Operation::UploadWithPemFirmware,
     kScanResult, 0, 10.0},
    {"PEM firmware update: scan end", Operation::UploadWithPemFirmware, kScanEnd, 2},
    {"upload with the PEM firmware update: release", Operation::UploadWithPemFirmware, kRelease, 1},
    {"download: scan end", Operation::DownloadBoth, kScanEnd, 1},
    {"download: the LH PEM's hand-back select", Operation::DownloadBoth, kSelect, 3},
    {"download: the EZK PEM's hand-back select", Operation::DownloadBoth, kSelect, 4},
    {"download: the LH PEM's release", Operation::DownloadBoth, kRelease, 1},
    {"download: the EZK PEM's release", Operation::DownloadBoth, kRelease, 2},
};

struct DropOff {
    const char* name;
    bool requestLost;  // the request goes with the box: it never takes it
    double back;       // seconds until the box is back; 0: when the user plugs it in again
};

const DropOff kDropOffs[] = {
    {"request taken, back after 0.05 s", false, 0.05},
    {"request taken, back after 1 s", false, 1.0},
    {"request lost, back after 0.05 s", true, 0.05},
    {"request lost, back after 1 s", true, 1.0},
    {"request lost, back once plugged in as told", true, 0},
};

// The box drops off at the n-th request beginning with `prefix` (an Unplug
// is taken at a request's first report, a lost request as it completes).
void DropOffAt(Car& run, const QByteArray& prefix, int n, const DropOff& d) {
    SimulatedBox& box = run.b.box;
    if (n == 1) box.InjectFault(prefix, BoxFault::Unplug, 1, d.back);
    box.OnRequest(prefix, [&run, &box, prefix, n, d, seen = 0]() mutable {
        if (++seen == n - 1) box.InjectFault(prefix, BoxFault::Unplug, 1, d.back);
        if (seen != n) return;
        run.faulted = true;
        if (d.requestLost) box.InjectFault(prefix, BoxFault::LostRequest);
    });
}

// One tick of the EPROM page's ping, as the page runs it.
void EPROMPageTick() {
    const CommsTick tick;
    if (!Comms_IsConnected()) Comms_Init();
    if (Comms_QuickPing()) PEMGiveBack_SettleOwed();
}

// The user does what the operation told: plugs the box in again and opens
// the EPROM page, whose ping finds it; switches the ignition off and on.
void FollowTheAdvice(Car& run, const QString& told) {
    if (told.contains(kOpenTheEPROMPage)) {
        if (!run.b.box.Plugged()) run.b.box.Replug();
        run.b.clock.Advance(2.5);
        EPROMPageTick();
    }
    if (told.contains(kSwitchOffAndOn)) {
        run.b.box.SetIgnition(false);
        run.b.clock.Advance(1.0);
        run.b.box.SetIgnition(true);
    }
}

// What the operation said it did, it did: an upload that returned nothing
// left its image in the PEM, an update said to be done armed the PEM's new
// firmware, and every image a download opened is its PEM's.
void ExpectNoUntrueSuccess(const Car& run, const QString& returned) {
    if (run.op == Operation::DownloadBoth) {
        for (const auto& [pem, bytes] : run.opened)
            EXPECT_EQ(bytes, pem == PEM_TARGET_FUEL ? run.pemsBefore.first : run.pemsBefore.second);
        return;
    }
    if (returned.isEmpty()) {
        EXPECT_EQ(run.b.box.PEM(1).content, run.image->GetImage()) << "an upload said to be done";
        EXPECT_FALSE(PEMPartial_IsMarked(ECUTYPE_LH23));
    }
    if (run.b.prompter.Texts().join(" ").contains(kUpgraded2)) {
        EXPECT_FALSE(run.b.box.PEM(1).firmware.isEmpty()) << "an update said to be done";
    }
}

TEST(HandBackDropOff, WhatTheBoxMustCarryOutGoesAgainOnceItIsBack) {
    struct Row {
        std::string name;
        DropOffPlace place;
        DropOff dropOff;
    };
    std::vector<Row> rows;
    for (const DropOffPlace& place : kDropOffPlaces)
        for (const DropOff& d : kDropOffs) rows.push_back({std::string(place.name) + ", " + d.name, place, d});
    EachRowAtEachRoundTrip(
        rows,
        [](const Row& r, double roundTrip) {
            const DropOffPlace& place = r.place;
            const auto restart = [&place](Car& run) {
                if (place.restartAfterArm > 0)
                    run.b.box.PEM(1).flashTime = place.restartAfterArm - run.b.box.PEM(1).scanDelay;
            };
            int n = place.n;
            if (n == 0) {
                Car control(place.op, roundTrip);
                restart(control);
                control.Go();
                n = control.b.box.CountRequests(place.prefix);
            }
            Car run(place.op, roundTrip);
            restart(run);
            DropOffAt(run, place.prefix, n, r.dropOff);
            const QString returned = run.Go();
            ASSERT_TRUE(run.faulted);
            const QString told = (run.b.prompter.Texts() << returned).join(" | ");
            SCOPED_TRACE("told: " + told.toStdString());
            if (r.dropOff.back > 0) {
                // Sent again once the box was back, before the operation
                // ended, which went on as without the fault.
                EXPECT_FALSE(run.b.box.PemHeld(1));
                EXPECT_FALSE(run.b.box.PemHeld(2));
                EXPECT_FALSE(run.b.box.ScanActive());
                EXPECT_TRUE(PEMGiveBack_Owed().Empty());
                if (place.restartAfterArm == 0) run.ExpectDone(returned);
            }
            ExpectNoUntrueSuccess(run, returned);
            FollowTheAdvice(run, told);
            // Also once a PEM restarting late has booted.
            run.ExpectEveryEcuRunsAtOnce(place.restartAfterArm + 1.0);
            // The EPROM page shows what the box may still owe until the box
            // answers there.
            run.b.box.Replug();
            run.b.clock.Advance(2.5);
            EPROMPageTick();
            EXPECT_TRUE(PEMGiveBack_Owed().Empty()) << "the EPROM page still shows an ECU that may not run";
            run.ExpectEverythingGivenBack();
        },
        kDropOffRoundTrips);
}

}  // namespace

