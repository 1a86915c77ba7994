// The "Ignition maps" tab: its map list and catalogue, the maps in use by the
// coding plug, the step keys, the live trace and the knock count.

#include "map_tab_fixture.h"
#include "device/live_texts.h"
#include "maps/frm_tab_ign_map.h"
#include "maps/ign_map_catalogue.h"
#include "maps/map_chart.h"
#include "maps/map_grid.h"
#include "maps/table_editor.h"
#include "shared/misc_rpm.h"
#include "support/live_page_cases.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

// The six controls the ignition gates.
QList<QWidget*> IgnMapEditControls(const frmTabIgnMap& page) {
    return {page.IgnMap, page.cmdIgnMapInc1, page.cmdIgnMapDec1, page.cmdIgnMapInc2, page.cmdIgnMapDec2, page.cmdEditRPM};
}

class IgnMapTabTest : public MapTabTest {
protected:
    IgnMapTabTest() {
        MapChart_AllowOpenGL(false);
        Module1_IgnitionEPROM = Base("EZK_D-S4");
        page = std::make_unique<frmTabIgnMap>();
        page->ShowRpmEditor = [this] { ++rpmEditorShown; };
        CodingPlug(OCTANE_98_CAT);
    }
    ~IgnMapTabTest() override {
        page.reset();
        MapChart_AllowOpenGL(true);
    }

    void CodingPlug(int16_t variant) { Ram(2, *Module1_IgnitionEPROM, 5, QByteArray(1, static_cast<char>(variant))); }
    void Select(const QString& entry) {
        const int index = page->IgnMapSel->findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive);
        ASSERT_GE(index, 0) << entry.toStdString();
        page->IgnMapSel->setCurrentIndex(index);
        page->IgnMapSel_Click();
    }
    void IgnitionOnSettled() {
        Ignition(true);
        page->tmrIgnMapTrace_Timer();
        services.clock.Advance(0.6);
        page->tmrIgnMapTrace_Timer();
    }
    // The running EZK: period word, load, knock counter and the throttle switches.
    void Engine(int32_t period, int32_t load, int32_t knocks, bool idleSwitch, bool wotSwitch) {
        const EPROM& e = *Module1_IgnitionEPROM;
        Ram(2, e, 1, LiveWord(e, period));
        Ram(2, e, 3, QByteArray(1, static_cast<char>(load)));
        Ram(2, e, 7, QByteArray(1, static_cast<char>(knocks)));
        box.SetBit(2, e.GetBitVariableNumber(1), idleSwitch);
        box.SetBit(2, e.GetBitVariableNumber(2), wotSwitch);
    }
    TableEditor& Editor() const { return *page->fuelmapeditor(); }

    std::unique_ptr<frmTabIgnMap> page;
    int rpmEditorShown = 0;
};

// The cases that make an OpenGL context (see support/gl_drivers.h).
using IgnMapTabOpenGL = IgnMapTabTest;

// The ignition-map page for the live-page cases: the EZK base image on its
// cat coding plug, the engine cruising on the cat cruise map.
struct IgnMapLivePage : MapLivePage<frmTabIgnMap> {
    explicit IgnMapLivePage(SimulatedBoxServices& services) {
        Module1_IgnitionEPROM = TestImage_Base("EZK_D-S4");
        page = std::make_unique<frmTabIgnMap>();
        const EPROM& e = *Module1_IgnitionEPROM;
        EcuRam_Set(services.box, 2, e, 5, QByteArray(1, static_cast<char>(OCTANE_98_CAT)));
        EcuRam_Set(services.box, 2, e, 1, EcuRam_Value(e, 2000));
        EcuRam_Set(services.box, 2, e, 3, QByteArray(1, char(40)));
    }

    void Tick() { page->tmrIgnMapTrace_Timer(); }
    QTimer* Timer() { return page->tmrIgnMapTrace; }
    QList<QWidget*> GatedControls() { return IgnMapEditControls(*page); }
    QStringList LiveTexts() {
        return {page->lblIgnMapAdv->text(), page->lblIgnMapKnockCount->text(),
                page->IgnMapOPIndicator[0]->isHidden() ? QStringLiteral("no point") : QStringLiteral("point")};
    }
    bool ShowsNoData() { return page->lblIgnMapAdv->text() == QLatin1String("-") && page->IgnMapOPIndicator[0]->isHidden(); }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(IgnitionMaps, LivePage, IgnMapLivePage);

TEST(IgnMapCatalogue, ListsAndRows) {
    const QStringList ezk = IgnMapCatalogue_ListTexts(ECUTYPE_EZK, 0xFF);
    ASSERT_EQ(ezk.size(), 15);
    EXPECT_EQ(ezk.first(), QStringLiteral("Cruise map (98 octane cat)"));
    EXPECT_EQ(ezk.at(5), QStringLiteral("Idle map (91 octame)"));
    const QStringList trimmed = IgnMapCatalogue_ListTexts(ECUTYPE_EZK, 0);
    ASSERT_EQ(trimmed.size(), 16);
    EXPECT_EQ(trimmed.last(), QStringLiteral("Individual cylinder trim"));
    const QStringList ezf = IgnMapCatalogue_ListTexts(ECUTYPE_EZF, 0);
    ASSERT_EQ(ezf.size(), 8);
    EXPECT_EQ(ezf.last(), QStringLiteral("Warmup compensation map (WOT) "));
    EXPECT_TRUE(IgnMapCatalogue_ListTexts(ECUTYPE_LH23, 0).isEmpty());
    for (const QString& text : trimmed + ezf) EXPECT_NE(IgnMapCatalogue_Find(text), nullptr) << text.toStdString();

    // The EZF warm-up rows are the ones with the blank, limited to -20..-1.
    const IgnMapCatalogueRow* ezfWarmup = IgnMapCatalogue_Find(QStringLiteral("Warmup compensation map (idle) "));
    EXPECT_EQ(ezfWarmup->mapId, 38);
    EXPECT_EQ(ezfWarmup->min, -20);
    EXPECT_EQ(ezfWarmup->max, -1);
    EXPECT_EQ(IgnMapCatalogue_Find(QStringLiteral("Warmup compensation map (idle)"))->mapId, 14);
    const IgnMapCatalogueRow* idle91 = IgnMapCatalogue_Find(QStringLiteral("Idle map (91 octame)"));
    EXPECT_EQ(idle91->mapId, 21);
    EXPECT_EQ(idle91->xAxis, TableEditor::IGNRPMAXIS3);
    EXPECT_EQ(idle91->throttle, 0);
    EXPECT_EQ(idle91->variant, OCTANE_91);
    // The RPM axis editor serves exactly the cruise and WOT maps of the EZK.
    QStringList editable;
    for (const QString& text : trimmed + ezf) {
        if (IgnMapCatalogue_Find(text)->editRPM) editable << text;
    }
    EXPECT_EQ(editable, QStringList({"Cruise map (98 octane cat)", "Cruise map (98 octane non-cat)", "Cruise map (91 octane)",
                                     "WOT map (98 octane cat)", "WOT map (98 octane non-cat)", "WOT map (91 octane)"}));
    EXPECT_EQ(IgnMapCatalogue_Steps(ECUTYPE_EZK)->step2, 8);
    EXPECT_EQ(IgnMapCatalogue_Steps(ECUTYPE_EZF)->step1, 4);
    EXPECT_EQ(IgnMapCatalogue_Steps(ECUTYPE_LH23), nullptr);
}

TEST_F(IgnMapTabTest, OpeningListsTheMapsAndKeepsTheSelection) {
    // The built-in images carry the cylinder-trim patch and list its map.
    Open(*page);
    ASSERT_EQ(page->IgnMapSel->count(), 16);
    EXPECT_EQ(page->WhichIgnMapIsSelected(), QStringLiteral("Cruise map (98 octane cat)"));
    page->CloseTab();
    Open(*page);
    ASSERT_EQ(page->IgnMapSel->count(), 16);
    Select(QStringLiteral("Individual cylinder trim"));
    EXPECT_EQ(page->lblIgnMapXAxis->text(), QStringLiteral("Fixed amount of retard to apply"));
    EXPECT_EQ(page->lblIgnMapYAxis->text(), QString());
    EXPECT_EQ(page->lblIgnMapWarning->text(), QString());
    EXPECT_EQ(Editor().GetMap(), 44);
    page->CloseTab();
    Open(*page);
    EXPECT_EQ(page->WhichIgnMapIsSelected(), QStringLiteral("Individual cylinder trim"));
    page->CloseTab();

    // An image without the patch: back to the first map.
    Module1_IgnitionEPROM = Base("EZK_D-S4");
    ASSERT_TRUE(Module1_IgnitionEPROM->WriteByte(IGNMAP_CYLTRIM_MARK, 0xFF));
    Open(*page);
    EXPECT_EQ(page->IgnMapSel->count(), 15);
    EXPECT_EQ(page->WhichIgnMapIsSelected(), QStringLiteral("Cruise map (98 octane cat)"));
    page->CloseTab();

    // An image without ignition maps: an empty list, no crash on a tick.
    Module1_IgnitionEPROM = std::make_shared<EPROM>();
    Open(*page);
    EXPECT_EQ(page->IgnMapSel->count(), 0);
    page->tmrIgnMapTrace_Timer();
    page->CloseTab();
}

TEST_F(IgnMapTabTest, TheCodingPlugDecidesWhichMapsAreInUse) {
    struct Case {
        int16_t plug;
        const char* entry;
        bool used;
    };
    const Case cases[] = {
        {OCTANE_98_CAT, "Cruise map (98 octane cat)", true},
        {OCTANE_98_CAT, "Cruise map (91 octane)", false},
        {OCTANE_98_CAT, "Max knock retard (98 octane non-cat)", false},
        {OCTANE_91, "Idle map (91 octame)", true},
        {OCTANE_98_NONCAT, "WOT map (98 octane non-cat)", true},
        {OCTANE_98_NONCAT, "Warmup compensation map (WOT)", true},
    };
    Open(*page);
    for (const Case& c : cases) {
        CodingPlug(c.plug);
        Select(QString::fromLatin1(c.entry));
        EXPECT_EQ(page->lblIgnMapWarning->text(),
                  c.used ? QString() : QStringLiteral("Warning! This map is not being used by the ECU!"))
            << c.entry << " plug " << c.plug;
    }
    // A map not in use never shows the operating point.
    CodingPlug(OCTANE_98_CAT);
    Engine(2000, 40, 0, false, false);
    Select(QStringLiteral("Cruise map (91 octane)"));
    page->tmrIgnMapTrace_Timer();
    EXPECT_FALSE(Shown(page->IgnMapOPIndicator[0]));
    Select(QStringLiteral("Cruise map (98 octane cat)"));
    page->tmrIgnMapTrace_Timer();
    EXPECT_TRUE(Shown(page->IgnMapOPIndicator[0]));

    // Without the box the plug cannot be read: no map is said to be unused.
    box.Unplug();
    for (const char* entry :
         {"Cruise map (98 octane non-cat)", "Cruise map (98 octane cat)", "Cruise map (91 octane)"}) {
        Select(QString::fromLatin1(entry));
        EXPECT_EQ(page->lblIgnMapWarning->text(), QString()) << entry;
    }
}

TEST_F(IgnMapTabTest, AMapInUseIsNeverCalledUnusedWhileTheEcuCannotBeAsked) {
    MapTab_ShowAt(*page, *page->picTab, MapTab_PageIn({1024, 768}));
    // The 98 octane cat plug; the engine cruises.
    CodingPlug(OCTANE_98_CAT);
    Engine(2000, 40, 0, false, false);
    ExpectMapInUseAskedAtIgnitionOn(*page, *page->IgnMapSel, *page->lblIgnMapWarning, *page->IgnMapOPIndicator[0],
                                    [this] { page->tmrIgnMapTrace_Timer(); },
                                    {{nullptr, {}, false},
                                     {"Cruise map (91 octane)", {}, true},
                                     {"Cruise map (98 octane cat)", {}, false},
                                     // The plug changed to 91 octane.
                                     {nullptr, [this] { CodingPlug(OCTANE_91); }, true}});
}

TEST_F(IgnMapTabTest, StepKeysSwapOnTheRetardMaps) {
    Open(*page);
    struct Case {
        const char* entry;
        char key;
        int32_t change;  // of the stored value
    };
    const Case cases[] = {
        {"Cruise map (98 octane cat)", 'q', -1}, {"Cruise map (98 octane cat)", 'Q', -1},
        {"Cruise map (98 octane cat)", 'a', 1},  {"Cruise map (98 octane cat)", 'w', -8},
        {"Cruise map (98 octane cat)", 's', 8},  {"Cruise map (98 octane cat)", 'e', 0},
        {"Max knock retard (91 octane)", 'q', 1}, {"Max knock retard (91 octane)", 'A', -1},
        {"Max knock retard (91 octane)", 'w', 8}, {"Max knock retard (91 octane)", 'S', -8},
        {"Individual cylinder trim", 'q', 1},
    };
    for (const Case& c : cases) {
        Select(QString::fromLatin1(c.entry));
        page->IgnMap->SetRow(page->IgnMap->FixedRows());
        page->IgnMap->SetCol(page->IgnMap->FixedCols() + 2);
        int16_t x = 0, y = 0;
        Editor().GridToMap(page->IgnMap->FixedRows(), page->IgnMap->FixedCols() + 2, x, y);
        const int32_t before = Module1_IgnitionEPROM->ReadMapCell(Editor().GetMap(), x, y);
        int16_t key = c.key;
        page->IgnMap_KeyPress(key);
        EXPECT_EQ(Module1_IgnitionEPROM->ReadMapCell(Editor().GetMap(), x, y), before + c.change)
            << c.entry << " " << c.key;
    }
    // The buttons act as their letters.
    Select(QStringLiteral("WOT map (98 octane cat)"));
    page->IgnMap->SetRow(page->IgnMap->FixedRows());
    page->IgnMap->SetCol(page->IgnMap->FixedCols() + 4);
    int16_t x = 0, y = 0;
    Editor().GridToMap(page->IgnMap->FixedRows(), page->IgnMap->FixedCols() + 4, x, y);
    const int32_t before = Module1_IgnitionEPROM->ReadMapCell(23, x, y);
    page->cmdIgnMapInc1_Click();
    page->cmdIgnMapDec2_Click();
    EXPECT_EQ(Module1_IgnitionEPROM->ReadMapCell(23, x, y), before - 1 + 8);
    EXPECT_EQ(page->cmdIgnMapInc1->toolTip(), QStringLiteral("Increase value(s) by 0.4 degrees"));
    EXPECT_EQ(page->cmdIgnMapDec2->toolTip(), QStringLiteral("Decrease value(s) by 3 degrees"));

    // With the operating-point option the cell under the live point steps.
    page->radioIgnMapCell[1]->setChecked(true);
    Select(QStringLiteral("Cruise map (98 octane cat)"));
    Engine(Editor().XAxisPoints()[6], Editor().YAxisPoints()[3], 0, false, false);
    page->tmrIgnMapTrace_Timer();
    ASSERT_TRUE(Shown(page->IgnMapOPIndicator[0]));
    const int32_t row = static_cast<int32_t>(std::nearbyint(Editor().OperatingPointY()));
    const int32_t col = static_cast<int32_t>(std::nearbyint(Editor().OperatingPointX()));
    Editor().GridToMap(page->IgnMap->FixedRows() + row, page->IgnMap->FixedCols() + col, x, y);
    const int32_t opBefore = Module1_IgnitionEPROM->ReadMapCell(17, x, y);
    int16_t s = 's';
    page->IgnMap_KeyPress(s);
    EXPECT_EQ(Module1_IgnitionEPROM->ReadMapCell(17, x, y), opBefore + 8);
}

TEST(IgnMapTrace, WhetherTheMapShowsThePoint) {
    struct Case {
        int16_t required, state;
        const char* entry;
        bool wotIgnored, shown;
    };
    const Case cases[] = {
        {1, 1, "Cruise map (98 octane cat)", false, true},
        {1, 2, "Cruise map (98 octane cat)", false, false},
        {1, 2, "Cruise map (98 octane cat)", true, true},     // the cruise map serves full throttle too
        {2, 2, "WOT map (98 octane cat)", false, true},
        {2, 2, "WOT map (98 octane cat)", true, false},       // ... and the WOT map none
        {2, 2, "WOT map (91 octane)", true, false},
        {0, 2, "Idle map (98 octane cat)", true, false},
        {1, 2, "Warmup compensation map (cruise)", true, false},  // only the cruise maps take over
        {-1, -1, "Max knock retard (91 octane)", false, true},    // both switches closed
        {1, -1, "Cruise map (98 octane cat)", true, false},
        {-2, -2, "Cruise map", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IgnMapTrace_ShowsPoint(c.required, c.state, QString::fromLatin1(c.entry), c.wotIgnored), c.shown)
            << c.entry << " required " << c.required << " state " << c.state << " ignored " << c.wotIgnored;
    }
}

TEST_F(IgnMapTabTest, DecodingTheTraceRecords) {
    const EPROM& e = *Module1_IgnitionEPROM;
    uint8_t address = 0, idle = 0, wot = 0;
    e.GetBitVariableAddress(1, address, idle);
    e.GetBitVariableAddress(2, address, wot);
    struct Case {
        bool idleSwitch, wotSwitch;
        int16_t state;
    };
    for (const Case& c : {Case{true, false, 0}, Case{false, false, 1}, Case{false, true, 2}, Case{true, true, -1}}) {
        QByteArray r(9, '\0');
        r[0] = 1;
        const QByteArray word = LiveWord(e, 1234);
        r[1] = word[0];
        r[2] = word[1];
        r[3] = 77;
        r[4] = 99;
        r[5] = 40;
        r[6] = 5;
        r[7] = static_cast<char>(c.idleSwitch ? idle : 0);
        r[8] = static_cast<char>(c.wotSwitch ? wot : 0);
        const std::optional<IgnTraceSample> s = IgnMapTrace_Decode(e, r, QString());
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->throttle, c.state);
        EXPECT_EQ(s->rpmPosition, 1234);
        EXPECT_EQ(s->load, 77);
        EXPECT_EQ(s->coolant, 99);
        EXPECT_EQ(s->knockCounter, 5);
        r[0] = 0;
        EXPECT_FALSE(IgnMapTrace_Decode(e, r, QString()).has_value());
    }
    EXPECT_EQ(LiveText_Degrees(12.34), QStringLiteral("12.3 ") + QChar(0x00BA));

    // The other ignition ECU reads box sources; its high-load cruise map asks
    // for the point only above its load threshold (H = 100 here, at the
    // offset byte's address too, so loads start at 100).
    auto other = Built(ImageBuilder().Byte(0, 100));
    auto ezfRecord = [](int32_t pressure) {
        QByteArray r(16, '\0');
        r[0] = 1;
        r[1] = 0x10;
        r[6] = static_cast<char>(pressure & 0xFF);
        r[7] = static_cast<char>(pressure >> 8);
        r[13] = char(0x80);
        r[15] = char(0x80);  // cruise
        return r;
    };
    const QString highLoad = QStringLiteral("Air temperature compensation map (high load cruise)");
    EXPECT_EQ(IgnMapTrace_Decode(*other, ezfRecord(55 * 256), highLoad)->throttle, THROTTLE_NEVER);
    EXPECT_EQ(IgnMapTrace_Decode(*other, ezfRecord(56 * 256), highLoad)->throttle, THROTTLE_CRUISE);
    EXPECT_EQ(IgnMapTrace_Decode(*other, ezfRecord(55 * 256), QStringLiteral("Cruise map"))->throttle, THROTTLE_CRUISE);
    EXPECT_EQ(IgnMapTrace_Decode(*other, ezfRecord(0), highLoad)->knockCounter, -1);
}

TEST_F(IgnMapTabTest, TheTraceCountsKnocksFromWhenItStarted) {
    Engine(2000, 40, 10, false, false);
    Open(*page);
    // The list went to the box after the counter was taken as it stood.
    ASSERT_TRUE(page->MonitoringConfigured());
    const EPROM& e = *Module1_IgnitionEPROM;
    uint8_t bitByte1 = 0, bitByte2 = 0, mask = 0;
    e.GetBitVariableAddress(1, bitByte1, mask);
    e.GetBitVariableAddress(2, bitByte2, mask);
    auto ram = [&](int16_t id) { return static_cast<char>(e.GetVariableAddress(id) & 0xFF); };
    EXPECT_EQ(box.LiveAddresses().toHex(),
              (QByteArray() + char(0x12) + ram(1) + ram(3) + ram(6) + ram(2) + ram(7) + char(bitByte1) + char(bitByte2)).toHex());
    EXPECT_EQ(box.LiveSizes().toHex(), QByteArray("\x01\x02\x01\x01\x01\x01\x01\x01", 8).toHex());
    EXPECT_EQ(page->lblIgnMapKnockCount->text(), QStringLiteral("0"));
    EXPECT_NE(page->lblIgnMapAdv->text(), QStringLiteral("-"));

    Engine(2000, 40, 13, false, false);
    page->tmrIgnMapTrace_Timer();
    EXPECT_EQ(page->lblIgnMapKnockCount->text(), QStringLiteral("3"));
    // The counter wraps past 255.
    Engine(2000, 40, 2, false, false);
    page->tmrIgnMapTrace_Timer();
    EXPECT_EQ(page->lblIgnMapKnockCount->text(), QStringLiteral("248"));
    page->cmdIgnMapResetKnockCount_Click();
    EXPECT_EQ(page->lblIgnMapKnockCount->text(), QStringLiteral("0"));
    Engine(2000, 40, 4, false, false);
    page->tmrIgnMapTrace_Timer();
    EXPECT_EQ(page->lblIgnMapKnockCount->text(), QStringLiteral("2"));

    // Ignition off: no data, the count starts again, editing stops.
    Ignition(false);
    page->tmrIgnMapTrace_Timer();
    EXPECT_EQ(page->lblIgnMapKnockCount->text(), QStringLiteral("0"));
    EXPECT_EQ(page->lblIgnMapAdv->text(), QStringLiteral("-"));
    EXPECT_FALSE(page->MonitoringConfigured());
    for (QWidget* w : IgnMapEditControls(*page))
        EXPECT_FALSE(Enabled(w)) << w->objectName().toStdString();
    // Choosing a map meanwhile enables nothing.
    Select(QStringLiteral("WOT map (98 octane cat)"));
    EXPECT_FALSE(Enabled(page->IgnMap));
    EXPECT_FALSE(Enabled(page->cmdIgnMapInc1));

    // Back on: the knocks before the list went out again are not counted.
    Engine(2000, 40, 50, false, false);
    IgnitionOnSettled();
    EXPECT_EQ(page->lblIgnMapKnockCount->text(), QStringLiteral("0"));
    EXPECT_TRUE(Enabled(page->IgnMap));
    page->CloseTab();
}

TEST_F(IgnMapTabTest, AFailedReadOfTheCounterCountsNoPhantomKnocks) {
    Engine(2000, 40, 10, false, false);
    box.InjectFault(QByteArray(1, char(0x84)), BoxFault::NoReply, 5);
    Open(*page);
    // Each read left unanswered holds the page's ticks until its answer can
    // no longer come; the ticks go on once the box answers again.
    for (int tick = 0; tick < 6; ++tick) {
        services.clock.Advance(COMMS_LATE_REPLY_SECONDS);
        page->tmrIgnMapTrace_Timer();
    }
    ASSERT_TRUE(page->MonitoringConfigured());
    EXPECT_EQ(page->lblIgnMapKnockCount->text(), QStringLiteral("0"));
    Engine(2000, 40, 12, false, false);
    page->tmrIgnMapTrace_Timer();
    EXPECT_EQ(page->lblIgnMapKnockCount->text(), QStringLiteral("2"));
    page->CloseTab();
}

// The ignition off too briefly for the page's watcher to see, at every phase
// between two of its questions, and once for long enough: the count never
// takes the EZK's restart for knocks.
TEST_F(IgnMapTabTest, AnEcuRestartIsNeverCountedAsKnocks) {
    Engine(2000, 40, 0, false, false);
    ShortOff_ExpectNoKnocksFromARestart(services, *page->tmrIgnMapTrace, *page->lblIgnMapKnockCount,
                                        EcuRam_Address(2, *Module1_IgnitionEPROM, 7), false, [this] { Open(*page); },
                                        [this] { page->CloseTab(); });
}

// "Cruise map (91 octane)" with the 98 octane cat plug, and the cat cruise
// map for contrast, while the engine cruises.
TEST_F(IgnMapTabTest, AnInUseQuestionWithoutAnswerIsAskedAgainAndShowsNoPointMeanwhile) {
    CodingPlug(OCTANE_98_CAT);
    Engine(2000, 40, 0, false, false);
    ExpectAnUnansweredInUseQuestionAskedAgain(*page, *page->picTab, *page->IgnMapSel, *page->lblIgnMapWarning,
                                              *page->IgnMapOPIndicator[0], *page->tmrIgnMapTrace, *page->cmdEditRPM, 2,
                                              {{"ECU restarting", "Cruise map (91 octane)", true, 0},
                                               {"ECU restarting", "Cruise map (98 octane cat)", false, 0},
                                               {"reply lost", "Cruise map (91 octane)", true, 1},
                                               {"reply lost", "Cruise map (98 octane cat)", false, 1},
                                               {"replies lost for several ticks", "Cruise map (91 octane)", true, 4},
                                               {"replies lost for several ticks", "Cruise map (98 octane cat)", false, 4}});
}

TEST_F(IgnMapTabTest, EveryControlStaysReachableInWindowsOfEverySize) {
    bool opened = false;
    for (const QSize window : {QSize(800, 600), QSize(1024, 768), QSize(1600, 1000)}) {
        MapTab_ShowAt(*page, *page->picTab, MapTab_PageIn(window));
        if (!opened) Open(*page);
        opened = true;
        for (const QString& entry : {QStringLiteral("Cruise map (98 octane cat)"), QStringLiteral("Warmup compensation map (idle)"),
                                     QStringLiteral("Individual cylinder trim")}) {
            if (page->IgnMapSel->findText(entry) < 0) continue;
            SCOPED_TRACE(QStringLiteral("%1x%2 %3").arg(window.width()).arg(window.height()).arg(entry).toStdString());
            Select(entry);
            QApplication::processEvents();
            MapTab_ExpectReachable(*page->picTab, {});
        }
    }
}

// Every caption and value of the page reads whole in every window from the
// smallest up, whichever map is shown: "Ignition advance" and "Knock counter"
// over their short values, the modify frame, the help and warning texts.
TEST_F(IgnMapTabTest, EveryTextReadsWholeAtEveryWindowSize) {
    Engine(2000, 40, 3, false, false);
    IgnitionOnSettled();
    const QStringList entries = {QStringLiteral("Cruise map (98 octane cat)"), QStringLiteral("Idle map (91 octame)"),
                                 QStringLiteral("Warmup compensation map (cruise)"),
                                 QStringLiteral("Max knock retard (98 octane non-cat)")};
    ExpectEveryTextWholeAtEveryWindowSize(*page, *page->picTab, entries, [this](const QString& e) { Select(e); },
                                          *page->lblIgnMapAdv);
}

// The chart names its axes whole in every window from the smallest up.
TEST_F(IgnMapTabTest, TheChartsAxisTitlesReadWholeAtEveryWindowSize) {
    const QStringList entries = {QStringLiteral("Max knock retard (98 octane non-cat)"),
                                 QStringLiteral("Warmup compensation map (cruise)"),
                                 QStringLiteral("Cruise map (98 octane cat)")};
    ExpectTheChartsTitlesWholeAtEveryWindowSize(*page, *page->picTab, *page->IgnMapChart, page->radioIgnMapView,
                                                entries, [this](const QString& e) { Select(e); });
}

TEST_F(IgnMapTabTest, TheModifyFrameKeepsItsPlaceWhateverMapIsShown) {
    MapTab_ShowAt(*page, *page->picTab, MapTab_PageIn({1600, 1000}));
    Open(*page);
    MapTab_ExpectTheModifyFrameStaysPut(*page->IgnMapSel, *page->fraIgnMapButtons, *page->IgnMap,
                                        {page->fraView, page->fraIgnMapAdv, page->fraKnock});
}

TEST_F(IgnMapTabOpenGL, TheThreeDChartIsMadeWhenFirstShown) {
    MapChart_AllowOpenGL(true);
    if (const QString why = GL_Why3DChartUnavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    ExpectTheChartMadeWhenFirstShown(*page, page->IgnMap, page->IgnMapChart, page->radioIgnMapView);
}

TEST_F(IgnMapTabTest, ChartViewAndTheAxisEditor) {
    Open(*page);
    page->radioIgnMapView[1]->setChecked(true);
    page->radioIgnMapView_Click(1);
    EXPECT_FALSE(Shown(page->IgnMap));
    EXPECT_FALSE(Shown(page->fraIgnMapButtons));
    EXPECT_TRUE(Shown(page->IgnMapChart));

    // One-row maps: the line at the live engine speed, at 0 for the cylinder trim.
    Engine(3000, 40, 0, false, true);
    Select(QStringLiteral("WOT map (98 octane cat)"));
    page->tmrIgnMapTrace_Timer();
    EXPECT_TRUE(page->IgnMapChart->OperatingPointShown());
    EXPECT_DOUBLE_EQ(page->IgnMapChart->OperatingPointX(), Misc_PeriodToRPM(3000));
    Select(QStringLiteral("Individual cylinder trim"));
    page->tmrIgnMapTrace_Timer();
    EXPECT_DOUBLE_EQ(page->IgnMapChart->OperatingPointX(), 0);

    page->radioIgnMapView[0]->setChecked(true);
    page->radioIgnMapView_Click(0);
    EXPECT_TRUE(Shown(page->IgnMap));
    EXPECT_TRUE(Shown(page->fraIgnMapButtons));

    // The axis button shows for the cruise and WOT maps and reapplies the map.
    Select(QStringLiteral("Cruise map (91 octane)"));
    EXPECT_TRUE(Shown(page->cmdEditRPM));
    const TableEditor* before = page->fuelmapeditor();
    page->cmdEditRPM_Click();
    EXPECT_EQ(rpmEditorShown, 1);
    EXPECT_NE(page->fuelmapeditor(), before);
    EXPECT_EQ(page->WhichIgnMapIsSelected(), QStringLiteral("Cruise map (91 octane)"));
    Select(QStringLiteral("Idle map (98 octane cat)"));
    EXPECT_FALSE(Shown(page->cmdEditRPM));

    // The Edit menu's Copy reaches the grid.
    page->EditKeyPress(QStringLiteral("IgnMap"), TableEditor::KEYASCII_COPY);
    EXPECT_FALSE(services.clipboard.GetText().value_or(QString()).isEmpty());
}
