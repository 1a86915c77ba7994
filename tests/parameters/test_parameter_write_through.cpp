// Every parameter edit written through to a running PEM is read back: each
// kind of control (arrow pair, check box, option button, a block, a word) of
// the fuel, ignition and both idle pages, worked as its user works it with
// one fault at the edit's write to the running PEM. The PEM either ends as
// the image, with nothing told, or the user is told which setting the ECU may
// not use yet and the PEM is marked as one that may differ from its image;
// never a PEM that differs without a word.

#include "custom_idle_fixture.h"
#include "parameters_tab_fixture.h"
#include "image/pem_partial_change.h"
#include "parameters/frm_tab_custom_idle_lh23.h"
#include "parameters/frm_tab_idle_lh23.h"
#include "parameters/frm_tab_parameters_ezk.h"
#include "parameters/frm_tab_parameters_lh23.h"
#include "support/running_pem_writes.h"

#include <QAbstractButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>

namespace {

// ---------------------------------------------------------------- the edits

enum class PageKind { Fuel, FuelTPS, Ignition, EnhancedIdle, StockIdle };
enum class Act { Up, Down, Click };

struct ParameterEdit {
    const char* name;
    PageKind page;
    const char* control;  // the arrow pair or the button the user works
    Act act;
    const char* setting;  // as the message names it
    int reads = 1;        // reads of the running PEM without a fault
};

void PrintTo(const ParameterEdit& e, std::ostream* os) { *os << e.name; }

const ParameterEdit kEdits[] = {
    {"RevLimiter", PageKind::Fuel, "udRevLimiter", Act::Up, "Rev. limiter > Fuel cut off RPM"},
    {"RevLimiterRestore", PageKind::Fuel, "udRevLimiterCancel", Act::Down, "Rev. limiter > Fuel restore RPM"},
    {"DecelCutOffBox", PageKind::Fuel, "chkEnableDecelCutoff", Act::Click, "Cut off fuel under deceleration"},
    {"IdleSpeedTableOption", PageKind::Fuel, "radioIdleSpeed_1", Act::Click, "Idle speed"},
    {"CodingPlugOption", PageKind::Fuel, "radioCodingPlugO2_2", Act::Click,
     "Coding plug (cat vs. non-cat) override on LH"},
    {"AccelerationBase", PageKind::Fuel, "udAccEnrichZeroOffset", Act::Up, "Acceleration enrichment > Base setting"},
    {"AccelerationWidth", PageKind::Fuel, "udAccEnrichScaling_2", Act::Up,
     "Acceleration enrichment > Width of enrichment in first 4 injection pulses fired after acceleration "
     "enrichment triggered"},
    {"DecelerationAmount", PageKind::Fuel, "udIDEAmount_1", Act::Down,
     "Inverse deceleration enrichment (IDE) > Amount [%]"},
    {"ISVZeroPointWord", PageKind::FuelTPS, "udISVTPSZeroPoint", Act::Up,
     "Idle valve (ISV) contribution to TPS signal > ISV fully closed position"},
    {"KnockRetardStep", PageKind::Ignition, "udKnockRetardStepSize", Act::Up,
     "Knock control > Retard step size when knock detected (°)"},
    {"DownshiftDuration", PageKind::Ignition, "udTransProtDurDownshift", Act::Up,
     "Transient conditions > Retard duration on downshift (msec)"},
    {"CruiseMapAtWOTBox", PageKind::Ignition, "chkEZKIgnoreWOT", Act::Click,
     "Use cruise map also at WOT (do not use WOT map at all)"},
    {"EnhancedDerivativeRate", PageKind::EnhancedIdle, "udDerivativeRate", Act::Up, "Derivative parameters > Rate"},
    {"EnhancedFeedForward", PageKind::EnhancedIdle, "udFeedForward_3", Act::Up, "Base ISV% as function of target rpm"},
    {"StockTargetIdleSpeed", PageKind::StockIdle, "udTargetIdleSpeed_5", Act::Up, "Target idle speed"},
    {"StockMinSpeedInDrive", PageKind::StockIdle, "udMinTargetSpeed_1", Act::Up,
     "Misc > Min idle speed when aircon on and in drive"},
};

// ---------------------------------------------------------------- the faults

enum class Fault { NotKept, LostReply, LostRequest, IgnitionBlip, NeverKept };

// Heals: the PEM ends as the image, nothing told, nothing marked. Told: the
// PEM may differ, the user is told and the PEM marked.
enum class Outcome { Heals, Told, Either };

struct FaultCase {
    const char* name;
    Fault fault;
    Outcome outcome;
};

const FaultCase kFaults[] = {
    {"not kept", Fault::NotKept, Outcome::Heals},
    {"lost reply", Fault::LostReply, Outcome::Heals},
    {"lost request", Fault::LostRequest, Outcome::Heals},
    // Off for 0.05 s, then the ECU boots again: the tries of a byte or a word
    // are over before it runs, the last try of a long block may reach it.
    {"ignition blip", Fault::IgnitionBlip, Outcome::Either},
    {"never kept", Fault::NeverKept, Outcome::Told},
};

// The fault at the edit's first write to the running PEM.
void InjectAtFirstWrite(SimulatedBoxServices& s, Fault f) {
    switch (f) {
    case Fault::NotKept: RunningPemWrites_InjectFault(s.box, {1, BoxFault::NotStored}); break;
    case Fault::LostReply: RunningPemWrites_InjectFault(s.box, {1, BoxFault::NoReply}); break;
    case Fault::LostRequest: RunningPemWrites_InjectFault(s.box, {1, BoxFault::LostRequest}); break;
    case Fault::IgnitionBlip: RunningPemWrites_IgnitionBlipAt(s, 1); break;
    case Fault::NeverKept: RunningPemWrites_InjectFault(s.box, {1, BoxFault::NotStored, 0, -1, -1}); break;
    }
}

// ---------------------------------------------------------------- the pages

// Each edit with the box answering after each of the round trips it may take.
using EditCase = std::tuple<ParameterEdit, double>;

class ParameterWriteThrough : public ParametersTabTest, public ::testing::WithParamInterface<EditCase> {
protected:
    ParameterWriteThrough() {
        box.SetRoundTrip(std::get<1>(GetParam()));
        switch (Edit().page) {
        case PageKind::Fuel:
            Use("QVL_D");
            page = std::make_unique<frmTabParametersLH23>();
            break;
        case PageKind::FuelTPS:
            Use("QVL_D-TPS-GT");
            page = std::make_unique<frmTabParametersLH23>();
            break;
        case PageKind::Ignition:
            Use("QVL_D");
            UseIgnition("EZK_D-S4");
            page = std::make_unique<frmTabParametersEZK>();
            break;
        case PageKind::EnhancedIdle:
            Use(CustomIdle_Image(7));
            page = std::make_unique<frmTabCustomIdleLH23>();
            break;
        case PageKind::StockIdle:
            Use("QVL_D");
            page = std::make_unique<frmTabIdleLH23>();
            break;
        }
        page->resize(1600, 1000);
        page->show();
        fresh = Image().GetImage();
    }
    ~ParameterWriteThrough() override {
        page->CloseTab();
        page.reset();
    }

    static const ParameterEdit& Edit() { return std::get<0>(GetParam()); }
    int Target() const { return Edit().page == PageKind::Ignition ? 2 : 1; }
    EPROM& Image() const { return Target() == 2 ? *Module1_IgnitionEPROM : *Module1_FuelEPROM; }
    QByteArray PEM() const { return box.PEM(Target()).content.left(Image().GetImageSize()); }
    int Reads() const { return box.CountRequests(QByteArray(1, static_cast<char>(BOX_CMD_READ_RUNNING_PEM))); }

    // The image and its PEM as at first, nothing marked, the ignition on and
    // settled, and the page opened afresh on them.
    void Reset() {
        page->CloseTab();
        box.ClearFaults();
        RunningPEMPort_InstallLink();
        Image().LoadFromArray(fresh);
        box.PEM(Target()).content = fresh.leftJustified(16384, char(0xFF));
        PEMPartial_SetMarked(Image().GetECUType(), false);
        if (!box.IgnitionOn()) box.SetIgnition(true);
        services.clock.Advance(1.0);  // the ECU runs again after any blip
        Open(*page);
        // The page's own ticks would run on the real clock between the steps.
        for (QTimer* timer : page->findChildren<QTimer*>()) timer->stop();
        box.ClearJournal();
        services.prompter.Clear();
    }

    // The edit as its user makes it: a click on an arrow or on the button.
    void Do() {
        const ParameterEdit& e = Edit();
        QWidget* control = page->findChild<QWidget*>(QString::fromLatin1(e.control));
        ASSERT_NE(control, nullptr) << e.control;
        ASSERT_TRUE(control->isVisible() && control->isEnabled()) << e.control;
        if (e.act == Act::Click) {
            auto* button = qobject_cast<QAbstractButton*>(control);
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
        auto* ud = qobject_cast<UpDownControl*>(control);
        ASSERT_NE(ud, nullptr);
        QTest::mouseClick(e.act == Act::Up ? ud->UpButton() : ud->DownButton(), Qt::LeftButton);
    }

    // What the page shows of the setting.
    QString Shown() const {
        QWidget* control = page->findChild<QWidget*>(QString::fromLatin1(Edit().control));
        if (auto* ud = qobject_cast<UpDownControl*>(control)) return QString::number(ud->Value());
        if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->isChecked() ? "on" : "off";
        return {};
    }

    std::unique_ptr<ParameterPage> page;
    QByteArray fresh;
};

TEST_P(ParameterWriteThrough, ThePEMEndsAsTheImageOrTheUserIsToldWhichSettingAndThePEMIsMarked) {
    const ParameterEdit& e = Edit();
    // Without a fault: what the edit means, read back once.
    Reset();
    const QByteArray before = Image().GetImage();
    Do();
    const QByteArray meant = Image().GetImage();
    const QString shown = Shown();
    ASSERT_NE(meant, before) << "the edit changes the image";
    std::set<qsizetype> changed;
    for (qsizetype a = 0; a < meant.size(); ++a)
        if (meant.at(a) != before.at(a)) changed.insert(a);
    EXPECT_EQ(PEM(), meant);
    EXPECT_EQ(Reads(), e.reads) << "one read more than the writes";
    EXPECT_TRUE(services.prompter.Messages().empty()) << services.prompter.Texts().join('|').toStdString();
    EXPECT_FALSE(Image().PEMHoldsPartialChange());
    // The ignition as the box found it when it took the program's latest
    // question: its answer comes a round trip later, and the ignition of the
    // blip may come back on meanwhile.
    // (Kept by the box's hook beyond this test's end, when the page closes.)
    auto ignitionWhenAsked = std::make_shared<std::optional<bool>>();
    box.OnRequest(QByteArray(1, static_cast<char>(BOX_CMD_IGNITION)),
                  [ignitionWhenAsked, &box = box] { *ignitionWhenAsked = box.IgnitionOn(); });

    for (const FaultCase& f : kFaults) {
        SCOPED_TRACE(f.name);
        Reset();
        InjectAtFirstWrite(services, f.fault);
        ignitionWhenAsked->reset();
        Do();
        EXPECT_EQ(Image().GetImage(), meant) << "the image holds what the user meant";
        EXPECT_EQ(Shown(), shown) << "the page shows what the image holds";
        const QStringList told = services.prompter.Texts();
        const QByteArray pem = PEM();
        const bool healed = pem == meant;
        if (f.outcome != Outcome::Either) {
            EXPECT_EQ(healed, f.outcome == Outcome::Heals);
        }
        if (healed) {
            EXPECT_TRUE(told.isEmpty()) << told.join('|').toStdString();
            EXPECT_FALSE(Image().PEMHoldsPartialChange());
            continue;
        }
        for (qsizetype a = 0; a < pem.size(); ++a) {
            if (pem.at(a) != meant.at(a)) {
                EXPECT_TRUE(changed.count(a)) << "only the edit's bytes differ: 0x" << std::hex << a;
            }
        }
        ASSERT_EQ(told.size(), 1);
        // The ignition named as the cause exactly where the box found it off
        // when the program asked.
        ASSERT_TRUE(ignitionWhenAsked->has_value()) << "the program asked before it told";
        EXPECT_EQ(told[0],
                  ParamPage_NotKeptText(QString::fromUtf8(e.setting), Image().GetECUType(), !**ignitionWhenAsked));
        ASSERT_FALSE(services.prompter.Messages().empty());
        EXPECT_EQ(services.prompter.Messages()[0].title, "Error");
        EXPECT_TRUE(Image().PEMHoldsPartialChange()) << "marked until an upload";
    }
}

// The edits that write one value in several places, or change program code,
// are one change each that reads back its own writes (all or nothing: the
// faults are the several-places tests' own). The edit around such a change
// reads none of its bytes again: one read per range the change wrote.
const ParameterEdit kSeveralWrites[] = {
    {"CrankingWidthAndCopy", PageKind::Fuel, "udCrankingPW", Act::Up, "", 1},
    {"OpeningTimeTable", PageKind::Fuel, "udInjectorOpeningTime", Act::Up, "", 1},
    {"InjectorSizeCrankingScaling", PageKind::Fuel, "radioInjectorSize_1", Act::Click, "", 3},
    {"FixedIdleValveSwitch", PageKind::Fuel, "chkDefeatISV", Act::Click, "", 2},
    {"KnockRecoveryTables", PageKind::Ignition, "udKnockRecoveryTime", Act::Up, "", 3},
    {"UpshiftDurationAndCopy", PageKind::Ignition, "udTransProtDurUpshift", Act::Up, "", 2},
};

class SeveralWritesReadBack : public ParameterWriteThrough {};

TEST_P(SeveralWritesReadBack, ReadBackOnceThroughTheirOwnChange) {
    Reset();
    const QByteArray before = Image().GetImage();
    Do();
    ASSERT_NE(Image().GetImage(), before) << "the edit changes the image";
    EXPECT_TRUE(PemsFollowTheirImages());
    EXPECT_EQ(Reads(), Edit().reads);
    EXPECT_TRUE(services.prompter.Messages().empty()) << services.prompter.Texts().join('|').toStdString();
    EXPECT_FALSE(Image().PEMHoldsPartialChange());
}

std::string EditName(const ::testing::TestParamInfo<EditCase>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + SimulatedBox_RoundTripParamName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(ParameterPages, ParameterWriteThrough,
                         ::testing::Combine(::testing::ValuesIn(kEdits), ::testing::ValuesIn(kOperationRoundTrips)),
                         EditName);
INSTANTIATE_TEST_SUITE_P(ParameterPages, SeveralWritesReadBack,
                         ::testing::Combine(::testing::ValuesIn(kSeveralWrites), ::testing::ValuesIn(kOperationRoundTrips)),
                         EditName);

}  // namespace
