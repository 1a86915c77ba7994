// The aux-input dialog never freezes the window: its live test ticks as a
// periodic tick, which never waits for the box and keeps what it shows when
// one request goes unanswered, and its buttons that talk to the box show a
// wait that lasts. Every filter it sends reaches the box, or the user is
// told. One fault of a box that keeps its protocol at each request in turn,
// with the box answering at the instant it takes a request and after a real
// box's round trip.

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

#include <functional>
#include <memory>

namespace {

const double kRoundTrips[] = {0.0, 0.003};

// Aux input 1 as stored: filter 1.
const QString kBoost = QStringLiteral("Name=Boost;Enabled=1;Unit=bar;Dec=2;Filter=1;LawIn=0|5;LawOut=0|2");

class AuxInputsDialogWaits : public AuxInputsBench {
protected:
    void SetUp() override {
        AuxInputsBench::SetUp();
        store(1, kBoost);
        AuxInputs_Load();
        box.SetAnalog(2, 32768);
    }
    // The fault goes to the k-th request from now on (0: none); the requests
    // the box got since the last arming.
    int Arm(int k, const OneFault& fault = {}) { return requests_.Arm(k, fault); }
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

    OneFaultArming requests_{box};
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

// Every filter the dialog sends, the one tried with the control's arrow key
// and those Save and Cancel send, meets one lost reply, lost request or late
// reply at each of its requests in turn, at a real box's round trips: the
// box ends holding what the dialog shows and stores, or the user is told;
// the click shows its wait within half a second.
TEST_F(AuxInputsDialogWaits, EveryFilterSentReachesTheBoxOrTheUserIsTold) {
    enum class Action { Try, Save, Cancel };
    struct Case {
        const char* name;
        Action action;
        int filter;  // what the dialog shows and stores afterwards
    };
    const Case cases[] = {{"the filter tried", Action::Try, 2}, {"Save", Action::Save, 2}, {"Cancel", Action::Cancel, 1}};
    OneFaultArming filters(box, Bytes({BOX_CMD_FILTER}));
    for (const double roundTrip : kRealBoxRoundTrips) {
        box.SetRoundTrip(roundTrip);
        for (const Case& c : cases) {
            const auto row = [&](int k, const OneFault& f) {
                bench.services.prompter.Clear();
                store(1, kBoost);
                EXPECT_TRUE(AuxInputs_Load());
                auto d = std::make_unique<frmAuxInputs>();
                d->show();
                d->tmrTestSignal->stop();
                if (c.action != Action::Try) QTest::keyClick(d->udFilter, Qt::Key_Up);
                filters.Arm(k, f);
                const double unshown = meter.Measure([&] {
                    switch (c.action) {
                    case Action::Try: QTest::keyClick(d->udFilter, Qt::Key_Up); break;
                    case Action::Save: QTest::mouseClick(d->cmdOK, Qt::LeftButton); break;
                    case Action::Cancel: QTest::mouseClick(d->cmdCancel, Qt::LeftButton); break;
                    }
                });
                EXPECT_LT(unshown, 0.5) << "a click that waits shows it within half a second";
                // What the dialog shows (the control, while it is open) and
                // stores (once closed).
                EXPECT_EQ(AuxInputs_GetFilter(1), c.filter);
                if (c.action == Action::Try) {
                    EXPECT_EQ(d->udFilter->value(), c.filter);
                } else {
                    EXPECT_EQ(AuxInputs_GetField(stored(1), "Filter", ""), QString::number(c.filter));
                }
                EXPECT_TRUE(box.ChannelFilter(2) == c.filter ||
                            bench.services.prompter.Shown(QString::fromLatin1(AUX_MSG_FILTER_NOT_CONFIRMED)))
                    << "the box holds " << int(box.ChannelFilter(2)) << ", untold";
                d.reset();
                clock.Advance(COMMS_LATE_REPLY_SECONDS + 1.0);
                return filters.Arm(0);
            };
            const int requests = row(0, {});
            EXPECT_GE(requests, 1) << c.name << " sends the filters";
            EachOneFault(QStringLiteral("%1, round trip %2 s").arg(c.name).arg(roundTrip), requests, row);
            if (HasFailure()) return;
        }
    }
}

// A box that confirms no filter (it gets no filter request, or leaves every
// one unanswered): the filter tried, Save and Cancel each tell the user once,
// after a wait they show. The filter tried goes again at Save, which a box
// that answers again confirms. A box that is away is shown as away, and
// nothing more is told.
TEST_F(AuxInputsDialogWaits, AFilterTheBoxNeverConfirmsIsToldAndSentAgainAtSave) {
    ScriptedPrompter& prompter = bench.services.prompter;
    const QString told = QString::fromLatin1(AUX_MSG_FILTER_NOT_CONFIRMED);
    const auto click = [&](const char* what, const std::function<void()>& action, int messages) {
        SCOPED_TRACE(what);
        const double unshown = meter.Measure(action);
        EXPECT_LT(unshown, 0.5) << "a click that waits shows it within half a second";
        EXPECT_EQ(prompter.Texts().count(told), messages);
        clock.Advance(COMMS_LATE_REPLY_SECONDS + 1.0);
    };
    auto d = std::make_unique<frmAuxInputs>();
    d->show();
    d->tmrTestSignal->stop();
    box.InjectFault(Bytes({BOX_CMD_FILTER}), BoxFault::LostRequest, -1);
    click("the filter tried", [&] { QTest::keyClick(d->udFilter, Qt::Key_Up); }, 1);
    ASSERT_EQ(prompter.Messages().size(), 1u);
    EXPECT_EQ(prompter.Messages()[0].buttons, MsgButtons::OKOnly);
    EXPECT_EQ(prompter.Messages()[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(d->udFilter->value(), 2);
    box.ClearFaults();
    click("Save with the box answering", [&] { QTest::mouseClick(d->cmdOK, Qt::LeftButton); }, 1);
    EXPECT_EQ(box.ChannelFilter(2), 2) << "the filter tried, sent again";

    for (QPushButton* frmAuxInputs::*button : {&frmAuxInputs::cmdOK, &frmAuxInputs::cmdCancel}) {
        d = std::make_unique<frmAuxInputs>();
        d->show();
        d->tmrTestSignal->stop();
        box.InjectFault(Bytes({BOX_CMD_FILTER}), BoxFault::NoReply, -1);
        prompter.Clear();
        click(button == &frmAuxInputs::cmdOK ? "Save" : "Cancel",
              [&] { QTest::mouseClick((*d).*button, Qt::LeftButton); }, 1);
        EXPECT_FALSE(d->isVisible());
        box.ClearFaults();
    }

    d = std::make_unique<frmAuxInputs>();
    d->show();
    d->tmrTestSignal->stop();
    box.Unplug();
    prompter.Clear();
    click("the filter tried, the box away", [&] { QTest::keyClick(d->udFilter, Qt::Key_Up); }, 0);
    click("Save, the box away", [&] { QTest::mouseClick(d->cmdOK, Qt::LeftButton); }, 0);
}

}  // namespace
