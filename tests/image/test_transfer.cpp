// The upload of an image into the PEM of its ECU, with the ignition sequence,
// the PEM firmware check and block retries; downloads from a running PEM, a
// held PEM and the box's memory; the PEM scan at ignition-on and the download
// of both PEMs. All on the simulated box and the fake clock.

#include "transfer_bench.h"
#include "support/ui_hold_meter.h"

#include "device/box_return.h"
#include "device/firmware.h"
#include "image/eprom_transfer.h"
#include "image/pem_partial_change.h"
#include "shared/misc_resources.h"
#include "support/built_in.h"
#include "support/image_builder.h"
#include "support/round_trip_rows.h"

#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString kOff = "Turn ignition OFF";
const QString kPowerDown = "Ignition is off. Waiting for ECUs to power down.";
const QString kOn = "Turn ignition ON";
const QString kCancelled = "Cancelled by user";
const QString kNoPem = "No ECU with Brightmoor Programmable EPROM Module was found";
const QString kLost = "Connection to ECU lost";
const QString kVerifying = "Verifying";
const QString kIncomplete = ": the PEM now holds an incomplete image; upload again before starting the engine.";
const QString kRetryQuestion = "\r\n\r\nClick Retry to upload the image again, or Cancel to stop.";
const QString kUnanswered = "The Brightmoor device did not answer whether the ignition is on";
const QString kUnansweredAdvice =
    kUnanswered + ". Check the connection to the Brightmoor device, then load the image into its PEM again.";

std::unique_ptr<EPROM> Image(int16_t ecu, int seed) {
    auto e = std::make_unique<EPROM>();
    e->LoadFromArray(PemImage(ecu, seed));
    return e;
}

// The upload with the box answering after each of the round trips it may take.
class UploadTest : public ::testing::TestWithParam<double> {
protected:
    UploadTest() : image(Image(1, 5)), before(*image) {}

    TransferBench bench{GetParam()};
    SimulatedBox& box = bench.box;
    std::unique_ptr<EPROM> image;
    ImageState before;
    const QByteArray pemBefore = box.PEM(1).content;
};

// ---------------------------------------------------------------- upload

TEST_P(UploadTest, FromIgnitionOnTheUserSwitchesOffWaitsAndSwitchesOn) {
    EXPECT_EQ(image->LoadToEmulator(), "");
    EXPECT_EQ(bench.progress.Captions(), (QStringList{kOff, kPowerDown, kOn, "Loading", kVerifying}));
    EXPECT_EQ(box.PEM(1).content, image->GetImage());
    EXPECT_EQ(box.PEM(2).content, QByteArray(16384, static_cast<char>(0xFF))) << "the other PEM is untouched";
    EXPECT_EQ(ImageState(*image), before) << "an upload changes nothing in the object";
    EXPECT_TRUE(bench.prompter.Messages().empty());

    // 61 steps of 0.1 s with the ignition off before it is asked on again;
    // each step's question, and the scan's start, is answered a round trip
    // after it was asked.
    ASSERT_EQ(bench.dialogStartedAt.size(), 5u);
    const double from = bench.dialogStartedAt[1], to = bench.dialogStartedAt[2];
    const auto asked = std::count_if(box.Journal().begin(), box.Journal().end(),
                                     [&](const BoxRequest& r) { return r.time >= from && r.time <= to; });
    EXPECT_GE(asked, 61);
    EXPECT_GE(to - from, 6.0 + static_cast<double>(asked) * GetParam());
    EXPECT_LT(to - from, 6.5 + static_cast<double>(asked) * GetParam());

    // The PEM goes back to its ECU, which then runs the new image.
    EXPECT_FALSE(box.PemHeld(1));
    EXPECT_EQ(box.SelectedPem(), 0);
    EXPECT_TRUE(box.EcuRunning(1));
    EXPECT_FALSE(box.ScanActive());
    EXPECT_EQ(bench.Requests({0x93}), 1);
}

TEST_P(UploadTest, WithTheIgnitionOffItGoesStraightToIgnitionOn) {
    box.SetIgnition(false);
    EXPECT_EQ(image->LoadToEmulator(), "");
    EXPECT_EQ(bench.progress.Captions(), (QStringList{kOn, "Loading", kVerifying}));
    EXPECT_EQ(box.PEM(1).content, image->GetImage());
}

TEST_P(UploadTest, IgnitionSwitchedOnDuringThePowerDownWaitStartsOver) {
    bool onceMore = true;
    bench.user = [&, cooperative = bench.CooperativeUser()](const QString& caption, int n) {
        cooperative(caption, n);
        if (caption == kPowerDown && n == 10 && onceMore) {
            onceMore = false;
            box.SetIgnition(true);
        }
    };
    EXPECT_EQ(image->LoadToEmulator(), "");
    EXPECT_EQ(bench.progress.Captions(), (QStringList{kOff, kPowerDown, kOff, kPowerDown, kOn, "Loading", kVerifying}));
    EXPECT_EQ(box.PEM(1).content, image->GetImage());
}

TEST_P(UploadTest, EzkImageGoesToTheIgnitionPem) {
    image = Image(2, 9);
    EXPECT_EQ(image->LoadToEmulator(), "");
    EXPECT_EQ(box.PEM(2).content, image->GetImage());
    EXPECT_EQ(box.PEM(1).content, pemBefore);
    EXPECT_EQ(bench.Requests({0x82, 2}), 1) << "the scan asks for the ignition ECU's PEM only";
}

TEST_P(UploadTest, UntilStartUpHasFinishedNothingIsSent) {
    EPROM_static_SetLiveUpdate(false);
    EXPECT_EQ(image->LoadToEmulator(), "");
    EXPECT_TRUE(box.Journal().empty());
    EXPECT_EQ(bench.progress.Starts(), 0);
}

TEST_P(UploadTest, ImageOfAnEcuWithoutPemTouchesNoBox) {
    EPROM empty;
    EXPECT_EQ(empty.LoadToEmulator(),
              "According to configuration settings, the ECU this EPROM image is intended for is not Brightmoor "
              "enabled. Please check settings in Tools -> Options.");
    EXPECT_TRUE(box.Journal().empty());
}

TEST_P(UploadTest, BlockRefusedSevenTimesStillGoesIn) {
    box.InjectFault(Bytes({0x91}), BoxFault::WrongStatus, 7);
    EXPECT_EQ(image->LoadToEmulator(), "");
    EXPECT_EQ(box.PEM(1).content, image->GetImage());
    EXPECT_EQ(bench.Requests({0x91}), 256 + 7);
    EXPECT_EQ(std::count(bench.clock.Sleeps().begin(), bench.clock.Sleeps().end(), 10), 7) << "0.01 s apart";
}

TEST_P(UploadTest, ProgressMovesEveryEighthBlock) {
    box.SetIgnition(false);
    int loadingUpdates = 0;
    bench.user = [&, cooperative = bench.CooperativeUser()](const QString& caption, int n) {
        cooperative(caption, n);
        if (caption == "Loading") loadingUpdates = n;
    };
    EXPECT_EQ(image->LoadToEmulator(), "");
    EXPECT_EQ(loadingUpdates, 32);
    EXPECT_EQ(bench.updatesInDialog, 32) << "the read-back too";
    EXPECT_EQ(bench.progress.LastCount(), 255);
}

TEST_P(UploadTest, TakesTheFewestReportsTheProtocolAllows) {
    box.SetIgnition(false);
    box.PEM(1).scanDelay = 0;
    bench.user = [this](const QString& caption, int) {
        if (caption == kOn) box.SetIgnition(true);
    };
    EXPECT_EQ(image->LoadToEmulator(), "");
    EXPECT_EQ(box.PEM(1).content, image->GetImage());
    const int reports = static_cast<int>(box.ReportsWritten().size()) + box.ReportsSent();
    EXPECT_EQ(reports, Box_MinimumUploadReports(256));
    // Each block written (3 reports out, 1 back), then read back (1 out, 3 back).
    EXPECT_EQ(Box_MinimumUploadReports(256), 2 + 6 + 2 + 2 + 256 * (3 + 1) + 256 * (1 + 3) + 2);
    EXPECT_LE(reports, 2 * Box_MinimumUploadReports(256, false)) << "the read-back at most doubles the upload";
}

INSTANTIATE_TEST_SUITE_P(Upload, UploadTest, ::testing::ValuesIn(kOperationRoundTrips),
                         RoundTripParamNamer());

// ---------------------------------------------------------------- read-back

// Block 40 of the image (0x0A00) and block 41 (0x0A40): write requests carry
// the address low byte first, read requests high byte first.
const QByteArray kWrite40 = Bytes({0x91, 0x00, 0x0A});
const QByteArray kWrite41 = Bytes({0x91, 0x40, 0x0A});
const QByteArray kRead41 = Bytes({0x92, 0x0A, 0x40});

// What the blocks' status bytes claimed is checked against what the PEM
// holds: a block that did not take is found, written once more and checked
// again; a second difference fails the upload.
TEST(UploadReadBack, WhatThePemHoldsIsCheckedNotWhatTheStatusBytesClaimed) {
    struct Case {
        const char* name;
        std::function<void(SimulatedBox&)> fault;
        QString text;
        int blockReads;      // 0x92 requests
        int block41Reads;    // of which for block 41
        bool pemHoldsImage;  // and is handed back to its ECU
    };
    const QString differs = "The image read back from the PEM differs from the image sent" + kIncomplete;
    const Case cases[] = {
        // Block 40's answer comes after the drain before its retry: the
        // link waits for it before block 41's request, which is lost, so
        // the late "1" is never taken as block 41's answer.
        {"a late answer waited for before the next block",
         [](SimulatedBox& b) {
             b.InjectFault(kWrite40, BoxFault::LateReply, 1, 0.5);
             b.InjectFault(kWrite41, BoxFault::LostRequest);
         },
         "", 256, 1, true},
        // An answer late by less than the drain is discarded before the
        // retry: nothing is taken for the lost request's answer.
        {"a late answer drained before the retry",
         [](SimulatedBox& b) {
             b.InjectFault(kWrite40, BoxFault::LateReply, 1, 0.3);
             b.InjectFault(kWrite41, BoxFault::LostRequest);
         },
         "", 256, 1, true},
        {"a block the PEM does not keep once", [](SimulatedBox& b) { b.InjectFault(kWrite41, BoxFault::NotStored); },
         "", 257, 2, true},
        {"a block the PEM does not keep twice",
         [](SimulatedBox& b) { b.InjectFault(kWrite41, BoxFault::NotStored, 2); }, differs, 257, 2, false},
    };
    EachRowAtEachRoundTrip(cases, [&](const Case& c, double roundTrip) {
        TransferBench b(roundTrip);
        std::unique_ptr<EPROM> image = Image(1, 3);
        const QByteArray old = b.box.PEM(1).content;
        c.fault(b.box);
        EXPECT_EQ(image->LoadToEmulator(), c.text);
        EXPECT_EQ(b.Requests({0x92}), c.blockReads);
        EXPECT_EQ(b.box.CountRequests(kRead41), c.block41Reads);
        const QByteArray block41 = b.box.PEM(1).content.mid(0x0A40, 64);
        if (c.pemHoldsImage) {
            EXPECT_EQ(b.box.PEM(1).content, image->GetImage());
            EXPECT_TRUE(b.box.EcuRunning(1));
            EXPECT_TRUE(b.prompter.Messages().empty());
        } else {
            EXPECT_EQ(block41, old.mid(0x0A40, 64)) << "the PEM kept its old block";
            EXPECT_TRUE(PEMPartial_IsMarked(ECUTYPE_LH23));
            EXPECT_FALSE(b.box.PemHeld(1)) << "marked, and handed back to its ECU all the same";
            EXPECT_EQ(b.prompter.Texts(), QStringList{differs + kRetryQuestion}) << "an upload again is offered";
        }
    });
}

// After a failure mid-upload the user is told what the PEM holds and may
// upload again at once: while the box still holds the PEM straight into the
// blocks, otherwise through the ignition sequence. However it ends, the PEM
// goes back to its ECU, marked unless it holds the image; a box that went
// away cannot confirm that, and the user is told so.
TEST(UploadRetry, AFailedUploadOffersAnUploadAgain) {
    struct Case {
        const char* name;
        std::function<void(TransferBench&)> whenAsked;  // what happens while the question is up
        MsgAnswer answer;
        QString text;
        QStringList captions;
        bool pemHoldsImage;
        bool held;  // the box still holds the PEM
    };
    const QStringList toFailure{kOff, kPowerDown, kOn, "Loading"};
    const Case cases[] = {
        {"Retry while the box holds the PEM", [](TransferBench&) {}, MsgAnswer::Retry, "",
         toFailure + QStringList{"Loading", kVerifying}, true, false},
        {"Retry after the ignition was off", [](TransferBench& b) { b.box.SetIgnition(false); }, MsgAnswer::Retry, "",
         toFailure + QStringList{kOn, "Loading", kVerifying}, true, false},
        {"Retry after the ignition was off, then Cancel",
         [](TransferBench& b) {
             b.box.SetIgnition(false);
             b.CancelAtUpdate(3);
         },
         MsgAnswer::Retry, kCancelled + kIncomplete, toFailure + QStringList{kOn}, false, false},
        // The ECU started from its PEM meanwhile, so the PEM is taken again
        // from ignition-off; the box let go of it then.
        {"Retry after the ignition was off and on, then Cancel while the ECUs power down",
         [](TransferBench& b) {
             b.box.SetIgnition(false);
             b.box.SetIgnition(true);
             b.user = [&b, cooperative = b.CooperativeUser()](const QString& caption, int n) {
                 cooperative(caption, n);
                 if (caption == kPowerDown && n == 5) b.PressCancel();
             };
         },
         MsgAnswer::Retry, kCancelled + kIncomplete, toFailure + QStringList{kOff, kPowerDown}, false, false},
        {"Cancel", [](TransferBench&) {}, MsgAnswer::Cancel, kLost + kIncomplete, toFailure, false, false},
        // The box cannot select the PEM and never answers the ignition
        // question; it is waited for once, for it might come back.
        {"Retry after the box went away", [](TransferBench& b) { b.UnplugBox(); }, MsgAnswer::Retry,
         kUnanswered + kIncomplete + " " + kLhMayNotRun, toFailure + QStringList{BOX_RETURN_CAPTION}, false, true},
    };
    EachRowAtEachRoundTrip(cases, [&](const Case& c, double roundTrip) {
        TransferBench b(roundTrip);
        std::unique_ptr<EPROM> image = Image(1, 3);
        b.user = [&b, cooperative = b.CooperativeUser()](const QString& caption, int n) {
            cooperative(caption, n);
            if (caption == "Loading" && n == 5 && b.progress.Captions().count("Loading") == 1)
                b.box.InjectFault(Bytes({0x91}), BoxFault::NoReply, 8);
            if (n == 300) b.PressCancel();  // a wait that would not end otherwise
        };
        b.prompter.OnMessage("Click Retry", [&] { c.whenAsked(b); });
        b.prompter.QueueAnswer(c.answer);
        EXPECT_EQ(image->LoadToEmulator(), c.text);
        EXPECT_EQ(WithoutWaitNotices(b.progress.Captions()), c.captions);
        ASSERT_FALSE(b.prompter.Messages().empty());
        const ShownMessage& asked = b.prompter.Messages().front();
        EXPECT_EQ(asked.text, kLost + kIncomplete + kRetryQuestion);
        EXPECT_EQ(asked.buttons, MsgButtons::RetryCancel);
        EXPECT_EQ(asked.title, "Brightmoor");
        EXPECT_EQ(b.box.PEM(1).content == image->GetImage(), c.pemHoldsImage);
        EXPECT_EQ(PEMPartial_IsMarked(ECUTYPE_LH23), !c.pemHoldsImage);
        EXPECT_EQ(b.box.PemHeld(1), c.held);
        EXPECT_EQ(b.box.EcuRunning(1), b.box.IgnitionOn() && !c.held);
    });
}

// The release after an upload is sent until the box confirms it; the box
// refusing it then (the first release went through, only its answer got
// lost) is asked whether it still holds the PEM, which it then selects for
// one more release. A release that is never confirmed is reported, and the
// upload, which is in the PEM and checked, still counts as done.
TEST(UploadRelease, AReleaseTheBoxDoesNotConfirmIsReported) {
    const QString unconfirmed = "The image is in the PEM and was checked. " + kLhMayNotRun;
    struct Case {
        const char* name;
        BoxFault fault;
        int times;
        QStringList messages;
        bool held;  // the box still holds the PEM afterwards
    };
    const Case cases[] = {
        {"the release request lost once", BoxFault::LostRequest, 1, {}, false},
        {"the release request lost twice", BoxFault::LostRequest, COMMS_CONFIRM_ATTEMPTS - 1, {}, false},
        {"the release request lost at every attempt", BoxFault::LostRequest, COMMS_CONFIRM_ATTEMPTS, {}, false},
        {"the release request always lost", BoxFault::LostRequest, -1, {unconfirmed}, true},
        {"the answer to the release lost", BoxFault::NoReply, 1, {}, false},
    };
    EachRowAtEachRoundTrip(cases, [&](const Case& c, double roundTrip) {
        TransferBench b(roundTrip);
        std::unique_ptr<EPROM> image = Image(1, 3);
        b.box.InjectFault(Bytes({0x93}), c.fault, c.times);
        EXPECT_EQ(image->LoadToEmulator(), "");
        EXPECT_EQ(b.prompter.Texts(), c.messages);
        for (const ShownMessage& m : b.prompter.Messages()) EXPECT_EQ(m.buttons, MsgButtons::OKOnly);
        EXPECT_EQ(b.box.PemHeld(1), c.held);
        EXPECT_EQ(b.box.PEM(1).content, image->GetImage());
    });
}

// Every way an upload can fail: its text, nothing changed in the image, and
// the PEM given back to its ECU.
TEST(UploadFailures, TextAndStateAfterEachFailure) {
    struct Case {
        const char* name;
        std::function<void(TransferBench&)> setup;
        QString text;
        QStringList captions;
        int blocksWritten;
    };
    const QStringList toBlocks{kOff, kPowerDown, kOn, "Loading"};
    const QStringList toReadBack{kOff, kPowerDown, kOn, "Loading", kVerifying};
    auto cancelIn = [](const QString& which, int at) {
        return [which, at](TransferBench& b) {
            b.user = [&b, which, at, cooperative = b.CooperativeUser()](const QString& caption, int n) {
                if (caption == which && n == at) b.PressCancel();
                if (caption != which) cooperative(caption, n);
            };
        };
    };
    const Case cases[] = {
        {"Cancel while waiting for the ignition to go off", cancelIn(kOff, 2), kCancelled, {kOff}, 0},
        {"Cancel while the ECUs power down", cancelIn(kPowerDown, 20), kCancelled, {kOff, kPowerDown}, 0},
        {"Cancel while waiting for the ignition to come on", cancelIn(kOn, 3), kCancelled, {kOff, kPowerDown, kOn},
         0},
        {"no PEM reports", [](TransferBench& b) { b.box.PEM(1).present = false; }, kNoPem, {kOff, kPowerDown, kOn}, 0},
        // Nothing ever answers, not even whether the ignition is on. Should a
        // wait start all the same, the user gives up waiting.
        {"no box",
         [](TransferBench& b) {
             b.UnplugBox();
             b.CancelAtUpdate(30);
         },
         kUnansweredAdvice, {}, 0},
        // The box went away as the scan start was sent, which went nowhere;
        // the box, plugged in later, answers the polls.
        {"box plugged in after the scan start",
         [](TransferBench& b) {
             b.box.SetIgnition(false);
             b.box.InjectFault(Bytes({0x82}), BoxFault::Unplug, 1, 0);
             b.box.InjectFault(Bytes({0x82}), BoxFault::LostRequest);
             b.user = [&b, cooperative = b.CooperativeUser()](const QString& caption, int n) {
                 cooperative(caption, n);
                 if (caption == kOn && n == 5) b.box.Replug();
             };
         },
         kNoPem, {kOn}, 0},
        // No failure: the PEM reported although no poll said so, and the
        // box, asked once it ended the scan, holds it.
        {"box stops answering the scan",
         [](TransferBench& b) { b.box.InjectFault(Bytes({0x8B}), BoxFault::NoReply, -1); }, "", toReadBack, 256},
        // The box took the select each time, but every answer got lost; it
        // answers again when the PEM is handed back.
        {"PEM cannot be selected",
         [](TransferBench& b) { b.box.InjectFault(Bytes({0x95}), BoxFault::NoReply, COMMS_CONFIRM_ATTEMPTS); }, kLost,
         {kOff, kPowerDown, kOn}, 0},
        {"a block refused 8 times",
         [](TransferBench& b) {
             b.user = [&b, cooperative = b.CooperativeUser()](const QString& caption, int n) {
                 cooperative(caption, n);
                 if (caption == "Loading" && n == 5) b.box.InjectFault(Bytes({0x91}), BoxFault::WrongStatus, 8);
             };
         },
         kLost + kIncomplete, toBlocks, 39},
        {"a block read back fails 10 times",
         [](TransferBench& b) {
             b.user = [&b, cooperative = b.CooperativeUser()](const QString& caption, int n) {
                 cooperative(caption, n);
                 if (caption == kVerifying && n == 3) b.box.InjectFault(Bytes({0x92}), BoxFault::NoReply, 10);
             };
         },
         kLost + kIncomplete, toReadBack, 256},
    };
    EachRowAtEachRoundTrip(cases, [&](const Case& c, double roundTrip) {
        TransferBench b(roundTrip);
        std::unique_ptr<EPROM> image = Image(1, 3);
        const ImageState before(*image);
        const QByteArray pemBefore = b.box.PEM(1).content;
        c.setup(b);
        EXPECT_EQ(image->LoadToEmulator(), c.text);
        EXPECT_EQ(WithoutWaitNotices(b.progress.Captions()), c.captions);
        EXPECT_EQ(ImageState(*image), before);
        EXPECT_FALSE(b.box.ScanActive());
        EXPECT_FALSE(b.box.PemHeld(1));
        EXPECT_EQ(b.box.SelectedPem(), 0);
        // The blocks before the failing one are in.
        const int written = 64 * c.blocksWritten;
        EXPECT_EQ(b.box.PEM(1).content.left(written), image->GetImage().left(written));
        EXPECT_EQ(b.box.PEM(1).content.mid(written + 64), pemBefore.mid(written + 64));
    });
}

// ---------------------------------------------------------------- the ignition question

// The upload chooses its path and counts the power-down wait on what the box
// answers about the ignition (request 0x81). A lost or cut reply, or a request
// that never reached the box, is no answer: the question is asked again.
const QByteArray kIgnitionQuestion = Bytes({BOX_CMD_IGNITION});

// From the n-th ignition question of the upload on (counted from 1), the next
// `times` questions get the fault (times < 0: every one).
std::function<void(TransferBench&)> QuestionFault(int n, BoxFault fault, int times = 1) {
    return [n, fault, times](TransferBench& b) { b.FaultFrom(kIgnitionQuestion, n, fault, times); };
}

// The ignition is on when the upload starts: the question asked at first is
// the ignition question 1, the wait for ignition-off asks questions 2 to 4
// (the user switches it off at the 3rd update), the power-down wait asks
// questions 5 on.
TEST(UploadIgnitionQuestion, AnAnswerThatDidNotComeIsAskedForAgain) {
    struct Case {
        const char* name;
        std::function<void(TransferBench&)> setup;
        QStringList captions;
    };
    const QStringList sequence{kOff, kPowerDown, kOn, "Loading", kVerifying};
    const Case cases[] = {
        {"every answer given", [](TransferBench&) {}, sequence},
        {"the first answer lost", QuestionFault(1, BoxFault::NoReply), sequence},
        {"the first answer cut short", QuestionFault(1, BoxFault::ShortReply), sequence},
        {"the first question lost", QuestionFault(1, BoxFault::LostRequest), sequence},
        {"the first answer lost twice", QuestionFault(1, BoxFault::NoReply, COMMS_QUESTION_ATTEMPTS - 1), sequence},
        // The ignition is still on: a lost answer does not end the wait.
        {"an answer lost while waiting for the ignition to go off", QuestionFault(2, BoxFault::NoReply), sequence},
        // The user switches the ignition on at the 10th step and off again at
        // the 11th; the question at the 10th step lost its answer. Asked
        // again, it tells that the ECUs start: the wait starts over.
        {"an answer lost while the ignition is on in the power-down wait",
         [](TransferBench& b) {
             b.user = b.PatientUser([&b, done = 0](const QString& caption, int n) mutable {
                 if (caption != kPowerDown) return;
                 if (n == 10 && done == 0) {
                     b.box.SetIgnition(true);
                     b.box.InjectFault(kIgnitionQuestion, BoxFault::NoReply);
                     done = 1;
                 }
                 if (n == 11 && done == 1) {
                     b.box.SetIgnition(false);
                     done = 2;
                 }
             });
         },
         {kOff, kPowerDown, kOff, kPowerDown, kOn, "Loading", kVerifying}},
    };
    EachRowAtEachRoundTrip(cases, [&](const Case& c, double roundTrip) {
        TransferBench b(roundTrip);
        b.user = b.PatientUser();
        std::unique_ptr<EPROM> image = Image(1, 3);
        c.setup(b);
        EXPECT_EQ(image->LoadToEmulator(), "");
        EXPECT_EQ(WithoutWaitNotices(b.progress.Captions()), c.captions);
        EXPECT_TRUE(b.prompter.Messages().empty());
        EXPECT_EQ(b.box.PEM(1).content, image->GetImage());
        EXPECT_TRUE(b.box.EcuRunning(1));
        // The last power-down wait counted its 61 steps before "Turn ignition ON".
        const qsizetype on = b.progress.Captions().indexOf(kOn);
        ASSERT_GT(on, 0);
        ASSERT_GT(b.dialogStartedAt.size(), static_cast<size_t>(on));
        EXPECT_GE(b.dialogStartedAt[on] - b.dialogStartedAt[on - 1], 6.0);
    });
}

// A question never answered, at the start or while the ECUs power down: the
// upload stops there, bounded in time, before a block is written and without
// a scan that could only find no PEM. While waiting for the ignition to go
// off, the user's Cancel ends the wait as before.
TEST(UploadIgnitionQuestion, AQuestionNeverAnsweredStopsTheUpload) {
    struct Case {
        const char* name;
        std::function<void(TransferBench&)> setup;
        QString text;
        QStringList captions;
        double seconds;  // the fake time the upload may take at most
    };
    // Three questions, each given up after the 0.2 s reply timeout, and each
    // after the first sent once the answer before it can no longer come.
    const double unanswered = 0.2 + COMMS_LATE_REPLY_SECONDS;
    const double asked = COMMS_QUESTION_ATTEMPTS * unanswered + 0.1;
    // Three polls before the ignition is off, 11 steps of the power-down wait.
    const double toStep11 = 0.3 + 11 * 0.1 + asked;
    const Case cases[] = {
        {"every answer lost", QuestionFault(1, BoxFault::NoReply, -1), kUnansweredAdvice, {}, asked},
        {"every answer cut short", QuestionFault(1, BoxFault::ShortReply, -1), kUnansweredAdvice, {}, asked},
        {"every question lost", QuestionFault(1, BoxFault::LostRequest, -1), kUnansweredAdvice, {}, asked},
        {"every answer lost from the 11th step of the power-down wait", QuestionFault(5 + 10, BoxFault::NoReply, -1),
         kUnansweredAdvice, {kOff, kPowerDown}, toStep11},
        {"every question lost from the 11th step of the power-down wait",
         QuestionFault(5 + 10, BoxFault::LostRequest, -1), kUnansweredAdvice, {kOff, kPowerDown}, toStep11},
        {"every answer lost while waiting for the ignition to go off, until Cancel",
         [](TransferBench& b) {
             QuestionFault(2, BoxFault::NoReply, -1)(b);
             b.user = b.PatientUser([&b](const QString& caption, int n) {
                 if (caption == kOff && n == 30) b.PressCancel();
             });
         },
         kCancelled, {kOff}, 30 * (0.1 + unanswered) + asked},
    };
    EachRowAtEachRoundTrip(cases, [&](const Case& c, double roundTrip) {
        TransferBench b(roundTrip);
        b.user = b.PatientUser();
        std::unique_ptr<EPROM> image = Image(1, 3);
        const QByteArray pemBefore = b.box.PEM(1).content;
        c.setup(b);
        const double start = b.clock.Elapsed();
        EXPECT_EQ(image->LoadToEmulator(), c.text);
        EXPECT_LE(b.clock.Elapsed() - start, c.seconds);
        EXPECT_EQ(WithoutWaitNotices(b.progress.Captions()), c.captions);
        EXPECT_TRUE(b.prompter.Messages().empty());
        EXPECT_EQ(b.box.PEM(1).content, pemBefore);
        EXPECT_EQ(b.Requests({0x82}), 0) << "no scan";
        EXPECT_EQ(b.Requests({0x91}), 0) << "no block written";
        EXPECT_EQ(b.box.SelectedPem(), 0);
    });
}

// ---------------------------------------------------------------- PEM firmware check

TEST(UploadPemFirmware, OldFirmwareIsOfferedAnUpgradeAndTheUploadGoesOn) {
    const QString question =
        "The firmware version on the Programmable EPROM Module is old (installed version is 0.99, required version "
        "is 1.00). The firmware will now be upgraded. Click OK to continue or Cancel to skip upgrade.\r\n\r\n"
        "Warning! Do NOT turn ignition off while the firmware upgrade is in progress as this may render the EPROM "
        "Module unusable!";
    const QString upgraded = "The firmware was successfully upgraded. The EPROM will now be loaded.";
    const QString failed = "Firmware upgrade failed!";
    struct Case {
        const char* name;
        QByteArray version;  // 5 bytes as the PEM sends them; empty: it does not answer
        std::optional<MsgAnswer> answer;
        bool firmwareFails;
        QStringList messages;
        bool flashed;
    };
    const Case cases[] = {
        {"0.99, OK", QByteArray("0.99\0", 5), MsgAnswer::OK, false, {question, upgraded}, true},
        {"0.99, Cancel", QByteArray("0.99\0", 5), MsgAnswer::Cancel, false, {question}, false},
        {"0.99, OK, upgrade fails", QByteArray("0.99\0", 5), MsgAnswer::OK, true, {question, failed}, false},
        {"0 99 with a zero byte inside", QByteArray("0\0.99", 5), MsgAnswer::OK, false, {question, upgraded}, true},
        {"1.00", QByteArray("1.00\0", 5), std::nullopt, false, {}, false},
        {"1.02", QByteArray("1.02\0", 5), std::nullopt, false, {}, false},
        {"2.0", QByteArray("2.0\0\0", 5), std::nullopt, false, {}, false},
        {"no answer", QByteArray(), std::nullopt, false, {}, false},
    };
    EachRowAtEachRoundTrip(cases, [&](const Case& c, double roundTrip) {
        TransferBench b(roundTrip);
        b.box.PEM(1).firmwareVersion = c.version;
        if (c.version.isEmpty()) b.box.InjectFault(Bytes({0x96}), BoxFault::NoReply);
        if (c.firmwareFails) b.box.InjectFault(Bytes({0x91}), BoxFault::NoReply, 8);
        if (c.answer) b.prompter.QueueAnswer(*c.answer);
        std::unique_ptr<EPROM> image = Image(1, 7);
        EXPECT_EQ(image->LoadToEmulator(), "");
        EXPECT_EQ(b.prompter.Texts(), c.messages);
        for (const ShownMessage& m : b.prompter.Messages()) EXPECT_EQ(m.title, "Brightmoor");
        if (!c.messages.isEmpty()) {
            EXPECT_EQ(b.prompter.Messages()[0].buttons, MsgButtons::OKCancel);
        }
        EXPECT_EQ(!b.box.PEM(1).firmware.isEmpty(), c.flashed);
        EXPECT_EQ(b.box.PEM(1).content, image->GetImage()) << "the upload goes on in every case";
        EXPECT_FALSE(b.box.PemHeld(1));
    });
}

// PEM firmware offered during an upload, with one fault on its way into the
// PEM. The PEM takes what its window holds when the update is armed, so the
// firmware is read back first: a block it confirmed but did not keep is
// written again, and a PEM that still does not hold the firmware is never
// armed. Each row checks what the PEM took against the built-in firmware,
// what the user is told, that the upload goes on, and that an upload run
// again after a failure flashes the firmware whole.
TEST(UploadPemFirmware, FaultTable) {
    const QString upgraded = "The firmware was successfully upgraded. The EPROM will now be loaded.";
    const QString failed = "Firmware upgrade failed!";
    const QByteArray firmware = BuiltInResource("NVRAM-FIRMWARE").left(FIRMWARE_PEM_SIZE);
    ASSERT_EQ(firmware.size(), FIRMWARE_PEM_SIZE);
    struct Case {
        const char* name;
        int block;  // of the 254 firmware blocks
        BoxFault fault;
        int times;
        bool flashed;  // by the first upload
    };
    const Case cases[] = {
        {"first block confirmed but not kept", 0, BoxFault::NotStored, 1, true},
        {"middle block confirmed but not kept", 127, BoxFault::NotStored, 1, true},
        {"last block confirmed but not kept", 253, BoxFault::NotStored, 1, true},
        {"middle block not kept, also when written again", 127, BoxFault::NotStored, 2, false},
        {"last block not kept, also when written again", 253, BoxFault::NotStored, 2, false},
        {"the answer to a middle block lost", 127, BoxFault::NoReply, 1, true},
    };
    EachRowAtEachRoundTrip(cases, [&](const Case& c, double roundTrip) {
        TransferBench b(roundTrip);
        b.box.PEM(1).firmwareVersion = QByteArray("0.99\0", 5);
        const int address = c.block * 64;
        ASSERT_NE(firmware.mid(address, 64), b.box.PEM(1).content.mid(address, 64)) << "a block the PEM must change";
        // The firmware's write of that block comes before the image's.
        b.box.InjectFault(Bytes({0x91, address & 0xFF, address >> 8}), c.fault, c.times);
        b.prompter.AnswerWhen("The firmware will now be upgraded.", MsgAnswer::OK);
        std::unique_ptr<EPROM> image = Image(1, 7);

        EXPECT_EQ(image->LoadToEmulator(), "");
        EXPECT_EQ(b.prompter.Texts().size(), 2);
        EXPECT_EQ(b.prompter.Texts().value(1), c.flashed ? upgraded : failed);
        EXPECT_EQ(b.box.CountRequests(Bytes({0x94})), c.flashed ? 1 : 0) << "armed only when it read back whole";
        if (c.flashed) {
            EXPECT_EQ(b.box.PEM(1).firmware, firmware);
        } else {
            EXPECT_TRUE(b.box.PEM(1).firmware.isEmpty());
        }
        EXPECT_EQ(b.box.PEM(1).content, image->GetImage()) << "the upload goes on";
        if (c.flashed) return;

        // The PEM still runs its old firmware: the next upload offers the
        // update again, and this time it goes in whole.
        b.prompter.Clear();
        EXPECT_EQ(image->LoadToEmulator(), "");
        EXPECT_EQ(b.prompter.Texts().size(), 2);
        EXPECT_EQ(b.prompter.Texts().value(1), upgraded);
        EXPECT_EQ(b.box.PEM(1).firmware, firmware);
        EXPECT_EQ(b.box.PEM(1).content, image->GetImage());
    });
}

// ---------------------------------------------------------------- downloads

class DownloadTest : public ::testing::Test {
protected:
    DownloadTest() {
        box.PEM(1).content = PemImage(1, 11);
        box.PEM(2).content = PemImage(2, 13);
        // An object that already holds an image loaded from a file.
        const QString path = dir.filePath("old.bin");
        EXPECT_TRUE(ImageBuilder::WriteFile(path, PemImage(2, 1) + PemImage(2, 1)));
        EXPECT_EQ(e.LoadFromFile(path), "");
    }
    void ExpectDownloaded(const QByteArray& window, int16_t ecuType) {
        EXPECT_EQ(e.GetImage(), window);
        EXPECT_EQ(EPROMTestAccess::SavedCopy(e), window);
        EXPECT_FALSE(e.HasBeenModified());
        EXPECT_EQ(e.GetECUType(), ecuType);
        EXPECT_EQ(e.GetFileName(), "");
        EXPECT_EQ(e.GetFileFormat(), EPROMFILEFORMAT_NONE);
    }

    QTemporaryDir dir;
    TransferBench bench;
    SimulatedBox& box = bench.box;
    EPROM e;
};

TEST_F(DownloadTest, FromTheRunningEcu) {
    EXPECT_EQ(e.LoadFromECU_Running(1), "");
    ExpectDownloaded(box.PEM(1).content, ECUTYPE_LH23);
    EXPECT_EQ(bench.progress.Captions(), QStringList{"Downloading from LH PEM"});
    EXPECT_EQ(bench.progress.Updates(), 256);
    EXPECT_EQ(e.LoadFromECU_Running(2), "");
    ExpectDownloaded(box.PEM(2).content, ECUTYPE_EZK);
}

TEST_F(DownloadTest, FromAPemHeldAfterTheScan) {
    bench.HoldPems();
    EXPECT_EQ(e.LoadFromECU_Initiation(2), "");
    ExpectDownloaded(box.PEM(2).content, ECUTYPE_EZK);
    EXPECT_EQ(bench.progress.Captions(), QStringList{"Downloading from EZK PEM"});
    EXPECT_EQ(bench.progress.Updates(), 32) << "every 8th block";
    EXPECT_EQ(box.SelectedPem(), 2) << "the PEM is not released here";
}

TEST_F(DownloadTest, ReadsThatFailNineTimesStillArrive) {
    bench.HoldPems();
    bench.user = [this](const QString&, int n) {
        if (n == 3) box.InjectFault(Bytes({0x92}), BoxFault::BadCrc, 9);
    };
    EXPECT_EQ(e.LoadFromECU_Initiation(1), "");
    ExpectDownloaded(box.PEM(1).content, ECUTYPE_LH23);
    EXPECT_EQ(bench.Requests({0x92}), 256 + 9);
}

TEST_F(DownloadTest, FromTheBoxMemory) {
    box.Memory().replace(0, 16384, PemImage(1, 17));
    EXPECT_EQ(e.LoadFromEmulator(), "");
    ExpectDownloaded(PemImage(1, 17), ECUTYPE_LH23);
    EXPECT_EQ(bench.progress.Captions(), QStringList{"Downloading from Brightmoor"});
    EXPECT_EQ(bench.Requests({'r'}), 64 + 1) << "the blocks, and one read of another length after them";
}

// A reply come later than anything the box does can have the length of a
// block's reply: taken for the block it lands in, that block's own reply is
// left over behind it. Such a download is read again, once; a second one
// like it loads nothing and says so. Each row pushes a whole reply of other
// bytes just as the box takes one block's request (the n-th of the whole
// download, of both passes).
TEST(DownloadOwnReplies, ABlockIsNeverTheBytesOfAnotherReply) {
    const QString outOfTurn = "The Brightmoor device answered out of turn twice while the image was read, so what was "
                              "read may not be what it holds. Nothing was loaded; try again.";
    struct Case {
        const char* name;
        QByteArray request;
        QByteArray stray;  // the reply that comes out of turn
        std::vector<int> at;  // the requests it comes at
        std::function<QString(EPROM&)> download;
        int requests;  // of `request`, both passes, each with its request of another length
        QString text;
    };
    const QByteArray otherBlock = QByteArray(256, 'x') + '1', otherPiece = QByteArray(64, 'x') + '1';
    const Case cases[] = {
        {"box memory, a block's length", Bytes({'r'}), otherBlock, {20}, [](EPROM& e) { return e.LoadFromEmulator(); },
         130, ""},
        {"box memory, a status byte", Bytes({'r'}), "1", {20}, [](EPROM& e) { return e.LoadFromEmulator(); }, 130, ""},
        {"box memory, the last block", Bytes({'r'}), otherBlock, {64}, [](EPROM& e) { return e.LoadFromEmulator(); },
         130, ""},
        {"box memory, in both passes", Bytes({'r'}), otherBlock, {20, 64 + 30},
         [](EPROM& e) { return e.LoadFromEmulator(); }, 130, outOfTurn},
        {"running PEM, a piece's length", Bytes({0x85}), otherPiece, {100},
         [](EPROM& e) { return e.LoadFromECU_Running(1); }, 514, ""},
        {"running PEM, the last piece", Bytes({0x85}), otherPiece, {256},
         [](EPROM& e) { return e.LoadFromECU_Running(1); }, 514, ""},
        {"running PEM, in both passes", Bytes({0x85}), otherPiece, {100, 256 + 7},
         [](EPROM& e) { return e.LoadFromECU_Running(1); }, 514, outOfTurn},
    };
    for (const double roundTrip : {0.0, 0.002, 0.003, 0.015}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QString("%1, round trip %2 s").arg(c.name).arg(roundTrip).toStdString());
            TransferBench b;
            b.box.PEM(1).content = PemImage(1, 11);
            b.box.Memory().replace(0, 16384, PemImage(1, 17));
            b.box.SetRoundTrip(roundTrip);
            std::unique_ptr<EPROM> e = Image(2, 4);
            const ImageState before(*e);
            auto seen = std::make_shared<int>(0);
            b.box.OnRequest(c.request, [&b, &c, seen] {
                if (std::find(c.at.begin(), c.at.end(), ++*seen) == c.at.end()) return;
                for (qsizetype from = 0; from < c.stray.size(); from += BOX_REPORT_PAYLOAD)
                    b.box.PushReport(from == 0 ? BOX_REPLY_FIRST : BOX_REPLY_NEXT, c.stray.mid(from, BOX_REPORT_PAYLOAD));
            });
            EXPECT_EQ(c.download(*e), c.text);
            EXPECT_EQ(b.box.CountRequests(c.request), c.requests);
            if (c.text.isEmpty())
                EXPECT_EQ(e->GetImage(), c.request == Bytes({'r'}) ? PemImage(1, 17) : PemImage(1, 11));
            else
                EXPECT_EQ(ImageState(*e), before);
        }
    }
}

// An answer to a question asked just before a download, come late while
// the download reads, is never a block's reply: swept over the delays that
// land it in the first blocks' waits.
TEST(DownloadOwnReplies, ALateAnswerBeforeTheDownloadIsNoBlock) {
    for (const bool running : {false, true}) {
        for (const double roundTrip : {0.0, 0.002, 0.003, 0.015}) {
            for (int ms = 200; ms <= 300; ms += 5) {
                SCOPED_TRACE(QString("%1, answered %2 ms late, round trip %3 s")
                                 .arg(running ? "running PEM" : "box memory")
                                 .arg(ms)
                                 .arg(roundTrip)
                                 .toStdString());
                TransferBench b;
                b.box.PEM(1).content = PemImage(1, 11);
                b.box.Memory().replace(0, 16384, PemImage(1, 17));
                b.box.SetRoundTrip(roundTrip);
                std::unique_ptr<EPROM> e = Image(2, 4);
                b.box.InjectFault(Bytes({BOX_CMD_IGNITION}), BoxFault::LateReply, 1, ms / 1000.0);
                EXPECT_NE(Comms_TryIsIgnitionOn(), std::optional<bool>(false));  // its own answer or none
                EXPECT_EQ(running ? e->LoadFromECU_Running(1) : e->LoadFromEmulator(), "");
                EXPECT_EQ(e->GetImage(), running ? PemImage(1, 11) : PemImage(1, 17));
            }
        }
    }
}

// A failed download leaves the object as it was, whatever block failed.
TEST(DownloadFailures, TextAndUnchangedObject) {
    struct Case {
        const char* name;
        std::function<void(TransferBench&)> setup;
        std::function<QString(EPROM&)> download;
        QString text;
    };
    // The fault starts at a progress update in the middle of the window.
    auto faultAt = [](int update, QByteArray prefix, BoxFault fault, int times) {
        return [update, prefix, fault, times](TransferBench& b) {
            b.user = [&b, update, prefix, fault, times](const QString&, int n) {
                if (n == update) b.box.InjectFault(prefix, fault, times);
            };
        };
    };
    auto held = [](std::function<void(TransferBench&)> then) {
        return [then](TransferBench& b) {
            b.HoldPems();
            then(b);
        };
    };
    const Case cases[] = {
        {"running LH PEM stops answering", faultAt(100, Bytes({0x85}), BoxFault::NoReply, 1),
         [](EPROM& e) { return e.LoadFromECU_Running(1); },
         "Failed to connect to LH ECU. Check settings in Tools -> Options."},
        {"running EZK ECU switched off", [](TransferBench& b) { b.box.SetIgnition(false); },
         [](EPROM& e) { return e.LoadFromECU_Running(2); },
         "Failed to connect to EZK ECU. Check settings in Tools -> Options."},
        {"held PEM not held", [](TransferBench&) {}, [](EPROM& e) { return e.LoadFromECU_Initiation(1); },
         "Failed to connect LH ECU"},
        {"a block read fails 10 times", held(faultAt(10, Bytes({0x92}), BoxFault::NoReply, 10)),
         [](EPROM& e) { return e.LoadFromECU_Initiation(1); }, "Lost connection to LH ECU"},
        {"a block read of the EZK PEM fails 10 times", held(faultAt(20, Bytes({0x92}), BoxFault::BadCrc, 10)),
         [](EPROM& e) { return e.LoadFromECU_Initiation(2); }, "Lost connection to EZK ECU"},
        {"box memory not answering", faultAt(30, Bytes({'r'}), BoxFault::ShortReply, 1),
         [](EPROM& e) { return e.LoadFromEmulator(); }, "Brightmoor device not responding"},
        {"no box",
         [](TransferBench& b) {
             b.UnplugBox();
         },
         [](EPROM& e) { return e.LoadFromECU_Running(1); },
         "Failed to connect to LH ECU. Check settings in Tools -> Options."},
    };
    EachRowAtEachRoundTrip(cases, [&](const Case& c, double roundTrip) {
        TransferBench b(roundTrip);
        b.box.PEM(1).content = PemImage(1, 11);
        b.box.PEM(2).content = PemImage(2, 13);
        std::unique_ptr<EPROM> e = Image(2, 4);
        const ImageState before(*e);
        c.setup(b);
        EXPECT_EQ(c.download(*e), c.text);
        EXPECT_EQ(ImageState(*e), before);
    });
}

TEST(BoxMemoryUpload, WritesTheImageAtItsPemOffset) {
    TransferBench b;
    std::unique_ptr<EPROM> e = Image(1, 21);
    EXPECT_EQ(EPROMTestAccess::LoadToDevice(*e), "");
    EXPECT_EQ(b.box.Memory().left(16384), e->GetImage());
    EXPECT_EQ(b.progress.Captions(), QStringList{"Loading image to Brightmoor device"});
    b.box.InjectFault(Bytes({'w'}), BoxFault::NoReply);
    EXPECT_EQ(EPROMTestAccess::LoadToDevice(*e), "Brightmoor device not responding");
    EPROM_static_SetLiveUpdate(false);
    b.box.ClearJournal();
    EXPECT_EQ(EPROMTestAccess::LoadToDevice(*e), "");
    EXPECT_TRUE(b.box.Journal().empty());
}

TEST(SubImage, SmallImagesAreCutFromTheTopOfTheWindow) {
    QByteArray window(16384, '\0');
    for (int i = 0; i < window.size(); ++i) window[i] = static_cast<char>(i / 64);
    EPROM e;
    e.LoadFromArray(window);
    EPROMTestAccess::SetVariant(e, IMAGEVARIANT_LH22_USA);  // 4 kB at 0x3000
    EPROMTestAccess::ExtractSubImage(e);
    EXPECT_EQ(e.GetImage(), window.mid(0x3000));
    EXPECT_EQ(EPROMTestAccess::SavedCopy(e), window.mid(0x3000));
    EPROM full;
    full.LoadFromArray(window);
    EPROMTestAccess::ExtractSubImage(full);
    EXPECT_EQ(full.GetImage(), window);
}

// ---------------------------------------------------------------- the scan at ignition-on

class ScanTest : public ::testing::Test {
protected:
    ScanTest() { box.SetIgnition(false); }
    TransferBench bench;
    SimulatedBox& box = bench.box;
};

TEST_F(ScanTest, PemThatReportsAtOnceEndsTheWaitAfterOnePoll) {
    box.PEM(1).scanDelay = 0;
    bench.user = [this](const QString&, int n) {
        if (n == 1) box.SetIgnition(true);
    };
    int16_t mask = PEM_SCAN_FUEL;
    EXPECT_EQ(EPROM_static_WaitForIgnitionOn(mask), "");
    EXPECT_EQ(mask, PEM_SCAN_FUEL);
    EXPECT_EQ(bench.Requests({0x8B}), 1);
    EXPECT_EQ(bench.Requests({0x82, 1}), 1);
    EXPECT_EQ(bench.Requests({0x8C}), 1);
    EXPECT_TRUE(box.PemHeld(1));
    EXPECT_FALSE(box.PemHeld(2)) << "not asked for";
}

TEST_F(ScanTest, IgnitionOnWithoutAnyPemEndsAfterFourPolls) {
    box.PEM(1).present = false;
    box.PEM(2).present = false;
    int16_t mask = 3;
    EXPECT_EQ(EPROM_static_WaitForIgnitionOn(mask), "");
    EXPECT_EQ(mask, 0);
    // Two polls before the ignition comes on (at the second update), four after.
    EXPECT_EQ(bench.Requests({0x8B}), 5);
    EXPECT_FALSE(box.ScanActive());
}

TEST_F(ScanTest, PollsWithoutAnswerFindNothing) {
    box.PEM(1).scanDelay = 0;
    box.PEM(2).present = false;
    // The fuel PEM reports at once; afterwards the box stops answering the polls.
    bool faulted = false;
    bench.user = [&](const QString&, int n) {
        if (n == 2) box.SetIgnition(true);
        if (box.ScanResult() != 0 && !faulted) {
            faulted = true;
            box.InjectFault(Bytes({0x8B}), BoxFault::NoReply, -1);
        }
    };
    int16_t mask = 3;
    EXPECT_EQ(EPROM_static_WaitForIgnitionOn(mask), "");
    EXPECT_TRUE(faulted);
    EXPECT_EQ(mask, 1) << "what the box last said, not every PEM";

    // No poll answered at all: the fuel PEM reported all the same, and the
    // box, asked once it ended the scan, holds it.
    box.SetIgnition(false);
    box.ClearJournal();
    mask = 3;
    EXPECT_EQ(EPROM_static_WaitForIgnitionOn(mask), "");
    EXPECT_EQ(mask, 1);
    EXPECT_EQ(bench.Requests({0x95, 'L'}), 1);
    EXPECT_EQ(bench.Requests({0x95, 'E'}), 1) << "asked once: the box answered that it does not hold it";
}

// A PEM may report after the last poll until the box ends the scan: once
// it did, the box is asked whether it holds each PEM no poll told of.
TEST_F(ScanTest, CancelEndsTheScan) {
    bench.user = [this](const QString&, int n) {
        if (n == 4) bench.PressCancel();
    };
    int16_t mask = 3;
    EXPECT_EQ(EPROM_static_WaitForIgnitionOn(mask), "Cancelled by user");
    EXPECT_EQ(mask, 0);
    EXPECT_FALSE(box.ScanActive());
    EXPECT_EQ(bench.Requests({0x95}), 2) << "the box holds neither";
    EXPECT_EQ(bench.Requests({0x93}), 0) << "nothing to hand back";
}

TEST_F(ScanTest, CancelAfterAPemReportedReleasesNothing) {
    box.PEM(2).present = false;
    bench.user = [this](const QString&, int n) {
        if (n == 2) box.SetIgnition(true);
        if (box.PemHeld(1)) bench.PressCancel();
    };
    int16_t mask = 3;
    EXPECT_EQ(EPROM_static_WaitForIgnitionOn(mask), "Cancelled by user");
    EXPECT_EQ(mask, 1) << "what the box had reported";
    EXPECT_FALSE(box.ScanActive());
    EXPECT_EQ(bench.Requests({0x95, 'L'}), 0);
    EXPECT_EQ(bench.Requests({0x95, 'E'}), 1) << "not reported: the box holds it not";
    EXPECT_EQ(bench.Requests({0x93}), 0);
    EXPECT_TRUE(box.PemHeld(1)) << "with the box until the ignition goes off";
    EXPECT_FALSE(box.EcuRunning(1));
}

// The box took the scan but its confirmation got lost: the polls still find the PEMs.
TEST_F(ScanTest, ALostConfirmationOfTheScanStartDoesNotEndTheWait) {
    box.InjectFault(Bytes({0x82}), BoxFault::NoReply);
    int16_t mask = 3;
    EXPECT_EQ(EPROM_static_WaitForIgnitionOn(mask), "");
    EXPECT_EQ(mask, 3);
    EXPECT_TRUE(box.PemHeld(1));
    EXPECT_TRUE(box.PemHeld(2));
    EXPECT_FALSE(box.ScanActive());
}

// With no box at all nothing ever reports and the ignition is never seen on:
// the wait goes on, polling, until the user cancels.
TEST_F(ScanTest, WithoutABoxTheWaitLastsUntilCancel) {
    bench.UnplugBox();
    bench.CancelAtUpdate(100);
    int16_t mask = 3;
    EXPECT_EQ(EPROM_static_WaitForIgnitionOn(mask), "Cancelled by user");
    EXPECT_EQ(mask, 0);
    EXPECT_GE(bench.updatesInDialog, 100);
}

// ---------------------------------------------------------------- download of both PEMs at ignition-on

struct Opened {
    int16_t ecuType;
    QByteArray image;
    int16_t pem;
};

class DownloadAtIgnitionOnTest : public ::testing::Test {
protected:
    DownloadAtIgnitionOnTest() {
        box.SetIgnition(false);
        box.PEM(1).content = PemImage(1, 31);
        box.PEM(2).content = PemImage(2, 37);
        EPROM_static_SetFileOpenHandler([this](std::shared_ptr<EPROM> e, int16_t pem) {
            EXPECT_TRUE(Comms_LongOperationActive());
            opened.push_back({e->GetECUType(), e->GetImage(), pem});
        });
    }
    void ExpectBothReleased() {
        EXPECT_FALSE(box.PemHeld(1));
        EXPECT_FALSE(box.PemHeld(2));
        EXPECT_EQ(box.SelectedPem(), 0);
    }
    TransferBench bench;
    SimulatedBox& box = bench.box;
    std::vector<Opened> opened;
};

TEST_F(DownloadAtIgnitionOnTest, BothPemsAreDownloadedOpenedAndHandedBack) {
    EPROM_static_DownloadAtIgnitionOn();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].ecuType, ECUTYPE_LH23);
    EXPECT_EQ(opened[0].image, box.PEM(1).content);
    EXPECT_EQ(opened[0].pem, PEM_TARGET_FUEL);
    EXPECT_EQ(opened[1].ecuType, ECUTYPE_EZK);
    EXPECT_EQ(opened[1].image, box.PEM(2).content);
    EXPECT_EQ(opened[1].pem, PEM_TARGET_IGNITION);
    EXPECT_TRUE(bench.prompter.Messages().empty());
    EXPECT_EQ(bench.progress.Captions(),
              (QStringList{kOn, "Downloading from LH PEM", "Downloading from EZK PEM", "Finishing up"}));
    ExpectBothReleased();
}

TEST(DownloadAtIgnitionOn, WhatTheUserIsToldAndWhatIsOpened) {
    const QString noneFound = "No ECUs with Brightmoor Programmable EPROM Modules were detected.";
    const QString noLh =
        "No LH 2.3 ECU with Brightmoor Programmable EPROM Module was found. Only the EPROM from the EZK ECU will be "
        "downloaded.";
    const QString noEzk =
        "No EZK ECU with Brightmoor Programmable EPROM Module was found. Only the EPROM from the LH 2.3 ECU will be "
        "downloaded.";
    struct Case {
        const char* name;
        std::function<void(TransferBench&)> setup;
        QStringList messages;
        std::vector<int16_t> opened;
        // For each PEM no poll told of the question after the scan end, and
        // for each PEM found the download's and the hand-back's.
        int selects;
    };
    const Case cases[] = {
        {"no PEM",
         [](TransferBench& b) {
             b.box.PEM(1).present = false;
             b.box.PEM(2).present = false;
         },
         {noneFound}, {}, 2},
        {"only the EZK PEM", [](TransferBench& b) { b.box.PEM(1).present = false; }, {noLh}, {ECUTYPE_EZK}, 3},
        {"only the LH PEM", [](TransferBench& b) { b.box.PEM(2).present = false; }, {noEzk}, {ECUTYPE_LH23}, 3},
        {"the LH download fails",
         [](TransferBench& b) {
             b.user = [&b, cooperative = b.CooperativeUser()](const QString& caption, int n) {
                 cooperative(caption, n);
                 if (caption == "Downloading from LH PEM" && n == 2)
                     b.box.InjectFault(Bytes({0x92}), BoxFault::NoReply, 10);
             };
         },
         {"Lost connection to LH ECU"}, {ECUTYPE_EZK}, 4},
        // Every select of the download lost its answer; the hand-back's is answered.
        {"the LH PEM cannot be selected",
         [](TransferBench& b) { b.box.InjectFault(Bytes({0x95, 'L'}), BoxFault::NoReply, COMMS_CONFIRM_ATTEMPTS); },
         {"Failed to connect LH ECU"}, {ECUTYPE_EZK}, COMMS_CONFIRM_ATTEMPTS + 3},
        {"Cancel", [](TransferBench& b) { b.CancelAtUpdate(3); }, {}, {}, 2},
        // The PEMs reported, but no poll said so: the box, asked once it
        // ended the scan, holds both, and both are downloaded.
        {"box stops answering the scan",
         [](TransferBench& b) { b.box.InjectFault(Bytes({BOX_CMD_SCAN_RESULT}), BoxFault::NoReply, -1); }, {},
         {ECUTYPE_LH23, ECUTYPE_EZK}, 6},
        {"no box until the user cancels",
         [](TransferBench& b) {
             b.UnplugBox();
             b.CancelAtUpdate(30);
         },
         {}, {}, 0},
        {"box plugged in after the scan start",
         [](TransferBench& b) {
             b.UnplugBox();
             b.user = [&b, cooperative = b.CooperativeUser()](const QString& caption, int n) {
                 cooperative(caption, n);
                 if (caption == kOn && n == 5) b.box.Replug();
             };
         },
         {noneFound}, {}, 0},
    };
    EachRowAtEachRoundTrip(cases, [&](const Case& c, double roundTrip) {
        TransferBench b(roundTrip);
        b.box.SetIgnition(false);
        b.box.PEM(1).content = PemImage(1, 31);
        b.box.PEM(2).content = PemImage(2, 37);
        std::vector<int16_t> opened;
        EPROM_static_SetFileOpenHandler([&](std::shared_ptr<EPROM> e, int16_t) { opened.push_back(e->GetECUType()); });
        c.setup(b);
        EPROM_static_DownloadAtIgnitionOn();
        EXPECT_EQ(b.prompter.Texts(), c.messages);
        for (const ShownMessage& m : b.prompter.Messages()) {
            EXPECT_EQ(m.title, "Brightmoor");
            EXPECT_EQ(m.buttons, MsgButtons::OKOnly);
        }
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(b.Requests({0x95}), c.selects);
        EXPECT_FALSE(b.box.PemHeld(1));
        EXPECT_FALSE(b.box.PemHeld(2));
        EXPECT_FALSE(b.box.ScanActive());
    });
}

TEST_F(DownloadAtIgnitionOnTest, WithoutAHandlerTheImagesReplaceTheGlobalsOfTheirFunction) {
    EPROM_static_SetFileOpenHandler(nullptr);
    EPROM_static_Init();
    const std::shared_ptr<EPROM> oldFuel = Module1_FuelEPROM;
    const std::shared_ptr<EPROM> oldIgnition = Module1_IgnitionEPROM;
    box.InjectFault(Bytes({0x95, 'E'}), BoxFault::NoReply, COMMS_CONFIRM_ATTEMPTS);
    EPROM_static_DownloadAtIgnitionOn();
    EXPECT_NE(Module1_FuelEPROM, oldFuel);
    EXPECT_EQ(Module1_FuelEPROM->GetImage(), box.PEM(1).content);
    EXPECT_EQ(Module1_IgnitionEPROM, oldIgnition) << "a failed download changes no global image";
    EXPECT_TRUE(Module1_IgnitionEPROM->IsEmptyImage());
    EXPECT_EQ(bench.prompter.Texts(), QStringList{"Failed to connect EZK ECU"});
    ExpectBothReleased();
}

TEST_F(DownloadAtIgnitionOnTest, AnErasedPemReplacesTheImageOfItsOwnECU) {
    EPROM_static_SetFileOpenHandler(nullptr);
    EPROM_static_Init();
    const std::shared_ptr<EPROM> oldIgnition = Module1_IgnitionEPROM;
    box.PEM(1).content = QByteArray(16384, char(0xFF));  // no ECU function
    box.InjectFault(Bytes({0x95, 'E'}), BoxFault::NoReply, COMMS_CONFIRM_ATTEMPTS);
    EPROM_static_DownloadAtIgnitionOn();
    EXPECT_EQ(Module1_FuelEPROM->GetImage(), box.PEM(1).content);
    EXPECT_EQ(Module1_IgnitionEPROM, oldIgnition);
}

}  // namespace
