// What the box holds after an upload (with and without the PEM firmware
// update it offers) and after the download of both PEMs at ignition-on: no
// PEM and no scan, so that every ECU runs at once and at the next
// ignition-on, whatever one request or reply got lost on the way. The scan
// end, the select and the release are sent until the box confirms them;
// where it never does, the user is told which ECU may not run. All on the
// simulated box and the fake clock.

#include "transfer_bench.h"

#include "image/eprom_transfer.h"
#include "image/pem_partial_change.h"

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
// release whose answer got lost cannot be confirmed afterwards (the box has
// nothing selected to release any more): the user is told that the ECU may
// not run, though the box let it go.
TEST_P(HandBack, OneScanEndSelectOrReleaseLost) {
    const Operation op = Op();
    const Places places = PlacesOf(op);
    // The ECU whose PEM the n-th release hands back, and what its user is told.
    const auto toldAfterLostRelease = [op](int n) {
        if (op != Operation::DownloadBoth) return QStringList{kCheckedButLhMayNotRun};
        return QStringList{n == 1 ? kLhMayNotRun : kEzkMayNotRun};
    };
    ForEachLoss(op, RoundTrip(),
                {{"scan end", kScanEnd, places.scanEnds},
                 {"select", kSelect, places.selects},
                 {"release", kRelease, places.releases}},
                [&](Car& run, const Command& lost, int n, BoxFault fault, const QString& returned) {
                    const bool releaseUnconfirmed = lost.prefix == kRelease && fault == BoxFault::NoReply;
                    run.ExpectDone(returned, releaseUnconfirmed ? toldAfterLostRelease(n) : QStringList{});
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
// is lost. The user is told which ECU may not run and to switch the ignition
// off and on, in the upload's failure text or in a message of its own.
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
        {"upload: the scan end", Operation::Upload, kScanEnd, 1, "", {kCheckedButLhMayNotRun}, 0, true},
        {"upload: the select after the scan", Operation::Upload, kSelect, 1,
         "Connection to ECU lost. " + kLhMayNotRun, {}, PEM_SCAN_FUEL, false},
        {"upload: the release", Operation::Upload, kRelease, 1, "", {kCheckedButLhMayNotRun}, PEM_SCAN_FUEL, false},
        // The update is not confirmed whole, and the upload goes on.
        {"upload: the scan end of the PEM firmware update", Operation::UploadWithPemFirmware, kScanEnd, 2, "",
         {kFirmwareQuestion, "Firmware upgrade failed!", kCheckedButLhMayNotRun}, 0, true},
        {"download: the scan end", Operation::DownloadBoth, kScanEnd, 1, "", {kBothMayNotRun}, 0, true},
        {"download: the LH PEM's select", Operation::DownloadBoth, Bytes({BOX_CMD_SELECT_PEM, 'L'}), 1, "",
         {"Failed to connect LH ECU", kLhMayNotRun}, PEM_SCAN_FUEL, false},
        {"download: the hand-back of the EZK PEM", Operation::DownloadBoth, kRelease, 2, "", {kEzkMayNotRun},
         PEM_SCAN_IGNITION, false},
    };
    for (const double roundTrip : kOperationRoundTrips) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + SimulatedBox_RoundTripName(roundTrip));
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
        }
    }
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
    for (const double roundTrip : kOperationRoundTrips) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + SimulatedBox_RoundTripName(roundTrip));
            Car run(c.op, roundTrip);
            c.setup(run);
            EXPECT_EQ(run.Go(), c.returned);
            EXPECT_TRUE(run.b.prompter.Texts().isEmpty());
            EXPECT_TRUE(run.opened.empty());
            EXPECT_EQ(run.b.box.CountRequests(Bytes({BOX_CMD_RELEASE_PEM})), 1) << "the PEM had reported";
            EXPECT_FALSE(run.b.box.PemHeld(1));
            EXPECT_TRUE(run.b.box.EcuRunning(1));
            EXPECT_EQ(run.b.box.PEM(1).content, run.pemsBefore.first) << "nothing written";
        }
    }
}

}  // namespace
