// The aux-input dialog never freezes the window: its live test ticks as a
// periodic tick, which never waits for the box and keeps what it shows when
// one request goes unanswered, and its buttons that talk to the box show a
// wait that lasts. One fault of a box that keeps its protocol at each
// request in turn, with the box answering at the instant it takes a request
// and after a real box's round trip.

#include "aux_fixture.h"
#include "device/box_protocol.h"
#include "device/comms_long_operation.h"
#include "device/frm_aux_inputs.h"
#include "support/one_fault.h"
#include "support/ui_hold_meter.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

const double kRoundTrips[] = {0.0, 0.003};

class AuxInputsDialogWaits : public AuxInputsBench {
protected:
    void SetUp() override {
        AuxInputsBench::SetUp();
        store(1, "Name=Boost;Enabled=1;Unit=bar;Dec=2;Filter=1;LawIn=0|5;LawOut=0|2");
        AuxInputs_Load();
        box.SetAnalog(2, 32768);
        box.OnRequest(QByteArray(), [armed = armed_, &box = box] {
            if (++armed->count == armed->k) box.InjectFault(QByteArray(), armed->fault.fault, 1, armed->fault.delay);
        });
    }
    // The fault goes to the k-th request from now on (0: none); the requests
    // the box got since the last arming.
    int Arm(int k, const OneFault& fault = {}) {
        const int count = armed_->count;
        *armed_ = Armed{k, 0, fault};
        return count;
    }
    // The dialog's ticks for `seconds` at its timer's pace, each measured.
    void Ticks(frmAuxInputs& d, double seconds) {
        const double end = clock.Elapsed() + seconds;
        while (clock.Elapsed() + d.tmrTestSignal->interval() / 1000.0 <= end + 1e-9) {
            clock.Advance(d.tmrTestSignal->interval() / 1000.0);
            meter.Measure([&] { d.tmrTestSignal_Timer(); });
            held = std::max(held, meter.Held());
            shown = shown || meter.Shown();
            if (d.tmrTestSignal->property("Tag").toString() == QLatin1String("U")) {
                updating = true;
                const QString reading = d.lblTestInputVoltageValue->text();
                failedReading = failedReading || (reading.endsWith(QLatin1String(" V")) && reading != QLatin1String("2.50 V"));
            } else {
                waitingAgain = waitingAgain || updating;
            }
        }
    }
    void ExpectTicksNeverWaited() {
        EXPECT_LT(held, 1.0) << "a tick never waits for the box";
        EXPECT_FALSE(shown) << "a tick shows no wait";
    }

    struct Armed {
        int k = 0;
        int count = 0;
        OneFault fault{};
    };
    std::shared_ptr<Armed> armed_ = std::make_shared<Armed>();
    UiHoldMeter meter{bench.services};
    double held = 0;
    bool shown = false, updating = false, waitingAgain = false, failedReading = false;
};

// The ticks that find the box (a ping, then the filters of inputs 1 to 4)
// and those that show the input: a request left unanswered once never shows
// a reading the box did not give nor the box as away, and the filters all
// reach the box at a later tick.
TEST_F(AuxInputsDialogWaits, ATestTickNeverWaitsAndKeepsWhatItShows) {
    for (const double roundTrip : kRoundTrips) {
        box.SetRoundTrip(roundTrip);
        for (const bool finding : {true, false}) {
            const auto row = [&](int k, const OneFault& f) {
                held = 0;
                shown = updating = waitingAgain = failedReading = false;
                EXPECT_TRUE(Comms_SetChannelFilter(2, 0)) << "the filter to be sent again";
                if (finding) Arm(k, f);
                // Opening runs the first tick, which finds the box.
                std::unique_ptr<frmAuxInputs> d;
                meter.Measure([&] { d = std::make_unique<frmAuxInputs>(); });
                held = meter.Held();
                shown = meter.Shown();
                d->tmrTestSignal->stop();
                if (!finding) {
                    Ticks(*d, 0.1);
                    EXPECT_EQ(d->tmrTestSignal->property("Tag").toString(), QString("U"));
                    Arm(k, f);
                }
                // Two ticks of the action, then until the answer given up on
                // can no longer come, and beyond.
                Ticks(*d, finding ? 0.1 : 0.2);
                const int requests = Arm(0);
                Ticks(*d, COMMS_LATE_REPLY_SECONDS + 3.0);
                ExpectTicksNeverWaited();
                EXPECT_EQ(d->tmrTestSignal->property("Tag").toString(), QString("U"));
                EXPECT_EQ(d->lblTestInputVoltageValue->text(), QString("2.50 V"));
                EXPECT_FALSE(failedReading) << "a reading the box did not give";
                EXPECT_FALSE(waitingAgain) << "the box shown as away for one request left unanswered";
                EXPECT_EQ(box.ChannelFilter(2), 1) << "the filters at the box";
                d.reset();
                clock.Advance(COMMS_LATE_REPLY_SECONDS + 1.0);
                return requests;
            };
            const int requests = row(0, {});
            EXPECT_GT(requests, 1);
            EachOneFault(QStringLiteral("%1, round trip %2 s")
                             .arg(finding ? "finding the box" : "showing the input")
                             .arg(roundTrip),
                         requests, row);
            if (HasFailure()) return;
        }
    }
}

// A box that stops answering is shown as away after its second request left
// unanswered in a row, and found again once it answers.
TEST_F(AuxInputsDialogWaits, ABoxThatStopsAnsweringIsShownAway) {
    auto d = std::make_unique<frmAuxInputs>();
    d->tmrTestSignal->stop();
    ASSERT_EQ(d->tmrTestSignal->property("Tag").toString(), QString("U"));
    box.InjectFault(QByteArray(), BoxFault::NoReply, -1);
    Ticks(*d, 0.1);
    EXPECT_EQ(d->tmrTestSignal->property("Tag").toString(), QString("U")) << "one request left unanswered";
    Ticks(*d, COMMS_LATE_REPLY_SECONDS + 0.2);
    EXPECT_EQ(d->tmrTestSignal->property("Tag").toString(), QString("W"));
    EXPECT_FALSE(d->lblTestInputVoltageValue->isVisibleTo(d.get()));
    ExpectTicksNeverWaited();
    box.ClearFaults();
    Ticks(*d, COMMS_LATE_REPLY_SECONDS + 2.6);
    EXPECT_EQ(d->tmrTestSignal->property("Tag").toString(), QString("U"));
}

// Cancel (the button, or Escape) sends the stored filters to the box again,
// in place of the one the user tried: a request of it left unanswered holds
// the window only with the wait shown, and the box ends with the stored
// filters all the same.
TEST_F(AuxInputsDialogWaits, CancelShowsItsWaitAndPutsTheStoredFiltersBack) {
    for (const bool escape : {false, true}) {
        for (const double roundTrip : kRoundTrips) {
            box.SetRoundTrip(roundTrip);
            const auto row = [&](int k, const OneFault& f) {
                auto d = std::make_unique<frmAuxInputs>();
                d->show();
                d->tmrTestSignal->stop();
                QTest::keyClick(d->udFilter, Qt::Key_Up);
                EXPECT_EQ(box.ChannelFilter(2), 2) << "the filter tried at the box";
                Arm(k, f);
                const double unshown = meter.Measure([&] {
                    if (escape) QTest::keyClick(d.get(), Qt::Key_Escape);
                    else QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
                });
                EXPECT_LT(unshown, 0.5) << "a click that waits shows it within half a second";
                EXPECT_FALSE(d->isVisible());
                EXPECT_EQ(AuxInputs_GetFilter(1), 1) << "the stored filter";
                EXPECT_EQ(box.ChannelFilter(2), 1) << "the stored filter back at the box";
                d.reset();
                clock.Advance(COMMS_LATE_REPLY_SECONDS + 1.0);
                return Arm(0);
            };
            const int requests = row(0, {});
            EXPECT_GT(requests, 1);
            EachOneFault(QStringLiteral("%1, round trip %2 s").arg(escape ? "Escape" : "Cancel").arg(roundTrip),
                         requests, row);
            if (HasFailure()) return;
        }
    }
}

}  // namespace
