// The "Idle control" page of the stock LH 2.3 idle controller (the tab strip
// never shows it) as its user works it: opened without writing, gated by the
// ignition, every click writing its byte into the image and the running PEM,
// and no edit on an image whose code is not the stock layout.

#include "parameters/frm_tab_idle_lh23.h"
#include "hidden_pages_fixture.h"
#include "support/layout_checks.h"
#include "support/live_page_cases.h"

#include <QGroupBox>
#include <QTimer>

namespace {

class StockIdleTab : public HiddenPageTest<frmTabIdleLH23> {
protected:
    StockIdleTab() { Use("QVL_D"); }  // an LH 2.3 ECU: every edit goes to its PEM too
    UpDownControl* Ud(int32_t group, int index = 0) const { return page->Spinner(group, index); }
    QString Text(int32_t group, int index = 0) const { return page->Text(group, index)->text(); }
};

// Every spinner and text box of the page, by name.
QStringList StockIdleNames() {
    QStringList names;
    for (const StockIdleGroup& g : STOCKIDLE_GROUP) {
        for (int i = 0; i < g.count; ++i) {
            const QString suffix = g.count == 1 ? QString() : QStringLiteral("_%1").arg(i);
            names << QString::fromLatin1(g.ud) + suffix << QString::fromLatin1(g.txt) + suffix;
        }
    }
    return names;
}

struct StockIdleSetup {
    static void Images() { Module1_FuelEPROM = TestImage_Base("QVL_D"); }
    static QStringList GatedNames() { return StockIdleNames(); }
};
using StockIdleLivePage = ParameterLivePage<frmTabIdleLH23, StockIdleSetup>;

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(StockIdle, LivePage, StockIdleLivePage);

namespace {

TEST_F(StockIdleTab, ValueBoxesTakeNoTypingAndTheArrowsStepThem) {
    OpenEditable();
    ExpectValueBoxesTakeNoTyping(*page);
    page->CloseTab();
}

TEST_F(StockIdleTab, SeventyTwoControlsNamedAsTheirGroupsAndShowingTheImage) {
    OpenPage();
    EXPECT_EQ(page->picTab->property("Tag").toString(), "Idle");
    QStringList names;
    for (int32_t g = 0; g < STOCKIDLE_GROUPS; ++g) {
        const StockIdleGroup& group = STOCKIDLE_GROUP[static_cast<size_t>(g)];
        for (int i = 0; i < group.count; ++i) {
            names << Ud(g, i)->objectName() << page->Text(g, i)->objectName();
            EXPECT_EQ(Ud(g, i)->Value(), Fuel().ReadByte(group.address + i)) << group.ud << i;
            EXPECT_EQ(Text(g, i), StockIdleParameters::Text(group.unit, Ud(g, i)->Value()));
        }
    }
    ASSERT_EQ(names.size(), 72);
    EXPECT_EQ(names, StockIdleNames());
    EXPECT_EQ(names.at(0), "udTargetIdleSpeed_0");
    EXPECT_EQ(names.at(17), "txtAirConComp");
    // Row "Drive:", second column from the warm side.
    EXPECT_EQ(Ud(STOCKIDLE_TARGET_IDLE_SPEED, 5)->Value(), 30);
    EXPECT_EQ(Text(STOCKIDLE_TARGET_IDLE_SPEED, 5), "750");
    EXPECT_EQ(Text(STOCKIDLE_INITIAL_FACTOR), "1.25");
    page->CloseTab();

    for (const char* base : {"QVL_D", "QVL_D-ISV", "QVL_D-TPS-GT"}) {
        SCOPED_TRACE(base);
        Use(base);
        ExpectOpeningWritesNothing(Fuel());
    }
}

TEST_F(StockIdleTab, ClicksWriteTheirByteToTheImageAndThePEM) {
    OpenPage();
    box.ClearJournal();
    const int32_t before = Fuel().ReadByte(0x302B);
    Up(Ud(STOCKIDLE_MIN_TARGET_SPEED, 1));
    EXPECT_EQ(Byte(0x302B), before + 1);
    EXPECT_EQ(PemByte(0x302B), before + 1);
    EXPECT_EQ(Text(STOCKIDLE_MIN_TARGET_SPEED, 1), Param_PlainText((before + 1) * 25));
    Down(Ud(STOCKIDLE_TARGET_3D3EH, 7));
    EXPECT_EQ(Byte(0x3A17), PemByte(0x3A17));
    Up(Ud(STOCKIDLE_RATE_1213H, 1));
    Up(Ud(STOCKIDLE_RATE_1011H));
    EXPECT_EQ(PemWrites(), 4);
    EXPECT_TRUE(PemFollowsImage());
    EXPECT_TRUE(services.prompter.Messages().empty());
}

TEST_F(StockIdleTab, TheIgnitionGatesEveryControl) {
    Ignition(false);
    OpenPage();
    for (const QWidget* w : page->findChildren<UpDownControl*>()) EXPECT_FALSE(w->isEnabled());
    // The page sees the ignition on, and half a second later takes edits.
    Ignition(true);
    page->tmrIgnOnOffCheck_Timer();
    for (const QWidget* w : page->findChildren<UpDownControl*>()) EXPECT_FALSE(w->isEnabled());
    services.clock.Advance(0.6);
    page->tmrIgnOnOffCheck_Timer();
    for (const QWidget* w : page->findChildren<UpDownControl*>()) EXPECT_TRUE(w->isEnabled());
    page->CloseTab();
}

TEST_F(StockIdleTab, AnImageWithoutTheStockCodeShowsNothingAndTakesNoEdit) {
    Use(Built(ImageBuilder().LH23().DebugMark()));
    const QByteArray before = Fuel().GetImage();
    OpenPage();
    for (int32_t g = 0; g < STOCKIDLE_GROUPS; ++g) {
        EXPECT_FALSE(Ud(g)->isEnabled());
        EXPECT_TRUE(Text(g).isEmpty());
    }
    Up(Ud(STOCKIDLE_TARGET_IDLE_SPEED));
    EXPECT_EQ(Fuel().GetImage(), before);
    // Closing gives back only what the gate took: the page's own disabling stays.
    page->CloseTab();
    EXPECT_FALSE(Ud(STOCKIDLE_AIRCON)->isEnabled());
}

// Every caption, value and button text reads whole in every window from the
// smallest up.
TEST_F(StockIdleTab, EveryTextReadsWholeAtEveryWindowSize) {
    Layout_AtWindowSizes(page.get(), page->picTab, [this] { OpenPage(); }, [this] { page->CloseTab(); },
                         [this](QSize) { Layout_ExpectPageWhole(page->picTab); });
}

}  // namespace
