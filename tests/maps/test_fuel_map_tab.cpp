// The "Fuel maps" tab: its map list, what a selection sets up, which controls
// may edit, the live trace and the O2-loop boundaries.

#include "map_tab_fixture.h"
#include "device/aux_inputs.h"
#include "device/live_texts.h"
#include "maps/frm_tab_fuel_map.h"
#include "maps/fuel_map_autotune.h"
#include "maps/fuel_map_catalogue.h"
#include "maps/map_chart.h"
#include "maps/map_grid.h"
#include "maps/table_editor.h"
#include "shared/misc_sensors.h"
#include "support/live_page_cases.h"

#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLegendMarker>
#include <QScrollBar>
#include <QTableView>
#include <QValueAxis>
#include <QWindow>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

// The ten controls the ignition gates.
QList<QWidget*> FuelMapEditControls(const frmTabFuelMap& page) {
    return {page.FuelMap,          page.cmdMapInc1,       page.cmdMapDec1, page.cmdMapInc2, page.cmdMapDec2,
            page.cmdMapIncPercent, page.cmdMapDecPercent, page.cmdEditRPM, page.cmdEditMAF, page.cmdAutotune};
}

class FuelMapTabTest : public MapTabTest {
protected:
    FuelMapTabTest() {
        MapChart_AllowOpenGL(false);
        Module1_FuelEPROM = Base("QVL_D");
        page = std::make_unique<frmTabFuelMap>();
        page->ShowRpmEditor = [this] { ++rpmEditorShown; };
        page->ShowMafEditor = [this] { ++mafEditorShown; };
        CatMode(true);
    }
    ~FuelMapTabTest() override {
        page.reset();
        FuelMap_AutotuneHooks() = {};
        MapChart_AllowOpenGL(true);
    }

    void Select(const QString& entry) {
        const int index = page->MapSel->findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive);
        ASSERT_GE(index, 0) << entry.toStdString();
        page->MapSel->setCurrentIndex(index);
        page->MapSel_Click();
    }
    QStringList Entries() const {
        QStringList list;
        for (int i = 0; i < page->MapSel->count(); ++i) list << page->MapSel->itemText(i);
        return list;
    }
    QList<QWidget*> EditControls() const { return FuelMapEditControls(*page); }
    // The fuel ECU's cat mode as its RAM variable 7 reports it (the base image leaves the choice to the ECU).
    void CatMode(bool cat, int32_t throttleSwitches = 0) {
        Ram(1, *Module1_FuelEPROM, 7, QByteArray(1, static_cast<char>((cat ? 0x40 : 0) | throttleSwitches)));
    }
    // A running engine: speed code, load and the throttle switches.
    void Engine(int32_t speedCode, int32_t load, int32_t throttleSwitches) {
        const EPROM& e = *Module1_FuelEPROM;
        Ram(1, e, 10, QByteArray(1, static_cast<char>(speedCode)));
        Ram(1, e, 2, LiveWord(e, load));
        CatMode(true, throttleSwitches);
    }
    TableEditor& Editor() const { return *page->fuelmapeditor(); }
    // The ignition switched on and kept on until the page's watcher allows editing.
    void IgnitionOnSettled() {
        Ignition(true);
        page->tmrFuelMapTrace_Timer();
        services.clock.Advance(0.6);
        page->tmrFuelMapTrace_Timer();
    }

    std::unique_ptr<frmTabFuelMap> page;
    int rpmEditorShown = 0;
    int mafEditorShown = 0;
};

// The cases that make an OpenGL context (see support/gl_drivers.h).
using FuelMapTabOpenGL = FuelMapTabTest;

// The fuel-map page for the live-page cases: the cat base image, the engine
// cruising on the cat base map, a wide-band signal.
struct FuelMapLivePage : MapLivePage<frmTabFuelMap> {
    explicit FuelMapLivePage(SimulatedBoxServices& services) {
        Module1_FuelEPROM = TestImage_Base("QVL_D");
        page = std::make_unique<frmTabFuelMap>();
        const EPROM& e = *Module1_FuelEPROM;
        EcuRam_Set(services.box, 1, e, 7, QByteArray(1, char(0x40)));  // cat mode, both throttle switches open
        EcuRam_Set(services.box, 1, e, 10, QByteArray(1, char(90)));
        EcuRam_Set(services.box, 1, e, 2, EcuRam_Value(e, 200));
        services.box.SetAnalog(0, 0x8000);
    }

    void Tick() { page->tmrFuelMapTrace_Timer(); }
    QTimer* Timer() { return page->tmrFuelMapTrace; }
    QList<QWidget*> GatedControls() { return FuelMapEditControls(*page); }
    QList<QLabel*> ValueLabels() {
        return {page->lblMapAFR, page->lblMapEqR, page->lblMapO2, page->lblMonitorInjPW, page->lblMonitorInjInterval};
    }
    QStringList LiveTexts() {
        QStringList texts;
        for (QLabel* l : ValueLabels()) texts << l->text();
        return texts << (page->MapOPIndicator_[0]->isHidden() ? QStringLiteral("no point") : QStringLiteral("point"));
    }
    bool ShowsNoData() {
        for (QLabel* l : ValueLabels())
            if (l->text() != QLatin1String("-")) return false;
        return page->MapOPIndicator_[0]->isHidden();
    }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(FuelMaps, LivePage, FuelMapLivePage);

TEST(FuelMapCatalogue, ListsByEcuTypeCreatorAndMafType) {
    struct Case {
        int16_t ecu, creator;
        const char* maf;
        qsizetype count;
        const char* beforeLast;
    };
    const Case cases[] = {
        {ECUTYPE_LH23, IMAGECREATOR_STOCK, "Standard MAF", 18, "Cranking fuel map"},
        {ECUTYPE_LH23, IMAGECREATOR_STOCK, "RangeMAF", 18, "Cranking fuel map"},
        {ECUTYPE_LH23, IMAGECREATOR_STOCK, "", 18, "Cranking fuel map"},
        {ECUTYPE_LH23, IMAGECREATOR_STOCK, "MAP", 19, "Air temperature compensation map"},
        {ECUTYPE_LH23, IMAGECREATOR_STOCK, "TPS", 20, "Barometric compensation map"},
        {ECUTYPE_LH23, IMAGECREATOR_QVLC, "Standard MAF", 3, "WOT enrichment map "},
        {ECUTYPE_LH22, IMAGECREATOR_STOCK, "", 5, "Acceleration enrichment"},
        {ECUTYPE_EZK, IMAGECREATOR_STOCK, "Standard MAF", 0, ""},
        {ECUTYPE_NONE, 0, "", 0, ""},
    };
    for (const Case& c : cases) {
        const QStringList list = FuelMapCatalogue_ListTexts(c.ecu, c.creator, QString::fromLatin1(c.maf));
        ASSERT_EQ(list.size(), c.count) << c.ecu << " " << c.maf;
        if (c.count == 0) continue;
        EXPECT_EQ(list.at(c.count - 2), QString::fromLatin1(c.beforeLast));
        // Every listed text is a row of the catalogue.
        for (const QString& text : list) EXPECT_NE(FuelMapCatalogue_Find(text), nullptr) << text.toStdString();
    }
    const QStringList stock = FuelMapCatalogue_ListTexts(ECUTYPE_LH23, IMAGECREATOR_STOCK, QStringLiteral("TPS"));
    EXPECT_EQ(stock.first(), QStringLiteral("Base fuel map (cat)"));
    EXPECT_EQ(stock.last(), QStringLiteral("Primary load map"));
    EXPECT_EQ(stock.at(18), QStringLiteral("Barometric compensation map"));
    // The two rows no list offers, and texts that differ only by a blank.
    EXPECT_NE(FuelMapCatalogue_Find(QStringLiteral("Load based enrichment???")), nullptr);
    EXPECT_EQ(FuelMapCatalogue_Find(QStringLiteral("Base fuel map "))->mapId, 1);
    EXPECT_EQ(FuelMapCatalogue_Find(QStringLiteral("Base fuel map"))->mapId, 28);
    EXPECT_EQ(FuelMapCatalogue_Find(QStringLiteral("Cranking fuel map "))->mapId, 32);
    EXPECT_EQ(FuelMapCatalogue_Find(QString()), nullptr);
    EXPECT_EQ(FuelMapCatalogue_LoadCaption(QStringLiteral("TPS")), QStringLiteral("TPS"));
    EXPECT_EQ(FuelMapCatalogue_LoadCaption(QStringLiteral("MAP")), QStringLiteral("MAP kPa"));
    EXPECT_EQ(FuelMapCatalogue_LoadCaption(QString()), QStringLiteral("MAF"));
}

TEST_F(FuelMapTabTest, OpeningListsTheImagesMapsAndKeepsTheSelection) {
    Open(*page);
    EXPECT_EQ(Entries().size(), 18);
    EXPECT_EQ(page->WhichFuelMapIsSelected(), QStringLiteral("Base fuel map (cat)"));
    Select(QStringLiteral("Warmup enrichment map (non-cat)"));
    page->CloseTab();

    // Another stock image offers the same entry: it stays selected.
    Module1_FuelEPROM = Base("QVL_D-TPS-GT");
    Open(*page);
    EXPECT_EQ(Entries().size(), 20);
    EXPECT_EQ(page->WhichFuelMapIsSelected(), QStringLiteral("Warmup enrichment map (non-cat)"));
    EXPECT_EQ(Editor().GetMap(), 7);
    page->CloseTab();

    // An image of the maker's own layout has other texts: the first entry.
    Module1_FuelEPROM = Built(ImageBuilder().LH23().DebugMark());
    ASSERT_EQ(Module1_FuelEPROM->GetCreator(), IMAGECREATOR_QVLC);
    Open(*page);
    EXPECT_EQ(Entries(), QStringList({"Base fuel map ", "WOT enrichment map ", "Warmup enrichment map "}));
    EXPECT_EQ(page->WhichFuelMapIsSelected(), QStringLiteral("Base fuel map "));
    EXPECT_TRUE(Shown(page->fraInjPW));
    page->CloseTab();

    // An image the tab does not serve gives an empty list and an editor without a map.
    Module1_FuelEPROM = std::make_shared<EPROM>();
    Open(*page);
    EXPECT_EQ(page->MapSel->count(), 0);
    EXPECT_EQ(page->WhichFuelMapIsSelected(), QString());
    page->tmrFuelMapTrace_Timer();
    page->CloseTab();
}

TEST_F(FuelMapTabTest, ASelectionSetsUpTheEditorCaptionsAndButtons) {
    Module1_FuelEPROM = Base("QVL_D-MAP");
    Open(*page);
    struct Case {
        const char* entry;
        int16_t map;
        int32_t min, max, offset;
        bool percentages, axisButtons;
        const char* xCaption;
        const char* yCaption;
        const char* help;
    };
    const Case cases[] = {
        {"Base fuel map (cat)", 1, -128, 127, -128, true, true, "RPM", "MAP kPa",
         "Valid range of values for map: -128 to 127. \r\nChanging a cell value by 1 changes fueling by about 0.2%."},
        {"Primary load map", 3, 0, 65535, 0, false, true, "RPM", "MAP kPa", ""},
        {"Acceleration enrichment (cat)", 10, 0, 255, 0, false, false, "Coolant temperature", "",
         "Valid range of values for map: 0 to 255."},
        {"Air temperature compensation map", 41, -127, 127, -128, true, false, "Intake air temperature", "",
         "Valid range of values for map: -127 to 127. \r\nChanging a cell value by 1 changes fueling by about 0.8%."},
    };
    for (const Case& c : cases) {
        Select(QString::fromLatin1(c.entry));
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(Editor().GetMap(), c.map);
        EXPECT_EQ(Enabled(page->cmdMapIncPercent), c.percentages);
        EXPECT_EQ(Enabled(page->cmdMapDecPercent), c.percentages);
        EXPECT_EQ(Shown(page->cmdEditRPM), c.axisButtons);
        EXPECT_EQ(Shown(page->cmdEditMAF), c.axisButtons);
        EXPECT_EQ(page->lblFuelMapXAxis->text(), QString::fromLatin1(c.xCaption));
        EXPECT_EQ(page->lblFuelMapYAxis->text(), QString::fromLatin1(c.yCaption));
        EXPECT_EQ(page->lblFuelMapHelp->text(), QString::fromLatin1(c.help));
        // Whatever the steps, the tooltips speak of 1 and 10.
        EXPECT_EQ(page->cmdMapInc2->toolTip(), QStringLiteral("Increase value(s) by 10"));
    }
    // The primary load map steps by 100 and 1000.
    Select(QStringLiteral("Primary load map"));
    page->FuelMap->SetRow(1);
    page->FuelMap->SetCol(1);
    const int32_t before = Editor().GetCellValue(0, 0);
    page->cmdMapInc1_Click();
    EXPECT_EQ(Editor().GetCellValue(0, 0), before + 100);
}

TEST_F(FuelMapTabTest, TheMapInUseFollowsTheEcusCatMode) {
    struct Case {
        bool cat;
        const char* entry;
        bool warned;
    };
    const Case cases[] = {
        {false, "Base fuel map (cat)", true},   {false, "Base fuel map (non-cat)", false},
        {true, "Base fuel map (cat)", false},   {true, "WOT enrichment map (non-cat)", true},
        {false, "Cranking fuel map", false},
    };
    Open(*page);
    for (const Case& c : cases) {
        CatMode(c.cat);
        Select(QString::fromLatin1(c.entry));
        EXPECT_EQ(page->lblFuelMapWarning->text(),
                  c.warned ? QStringLiteral("Warning! This map is not being used by the ECU!") : QString())
            << c.entry << " cat " << c.cat;
    }
    // A map the ECU does not use never shows the operating point.
    CatMode(false, 1);
    Select(QStringLiteral("Base fuel map (cat)"));
    page->tmrFuelMapTrace_Timer();
    EXPECT_FALSE(Shown(page->MapOPIndicator_[0]));
    EXPECT_FALSE(Shown(page->MapOPIndicator_[1]));
}

// The user at the car: the tab opened before the ignition, the engine started
// later, and a coding plug changed while the ignition was off. The ECU
// cannot say which maps it uses while it is off; once it runs again it is
// asked, whichever map the user chose meanwhile.
TEST_F(FuelMapTabTest, AMapInUseIsNeverCalledUnusedWhileTheEcuCannotBeAsked) {
    MapTab_ShowAt(*page, *page->picTab, MapTab_PageIn({1024, 768}));
    // The ECU runs in cat mode; the engine cruises on the cat base map.
    Engine(90, 200, 0);
    ExpectMapInUseAskedAtIgnitionOn(*page, *page->MapSel, *page->lblFuelMapWarning, *page->MapOPIndicator_[0],
                                    [this] { page->tmrFuelMapTrace_Timer(); },
                                    {{nullptr, {}, false},
                                     {"Base fuel map (non-cat)", {}, true},
                                     // The coding plug changed to non-cat.
                                     {nullptr, [this] { CatMode(false); }, false},
                                     {"Base fuel map (cat)", {}, true}});
}

// "Base fuel map (non-cat)" with the ECU in cat mode, and the cat base map
// for contrast, while the engine cruises.
TEST_F(FuelMapTabTest, AnInUseQuestionWithoutAnswerIsAskedAgainAndShowsNoPointMeanwhile) {
    Engine(90, 200, 0);
    ExpectAnUnansweredInUseQuestionAskedAgain(*page, *page->picTab, *page->MapSel, *page->lblFuelMapWarning,
                                              *page->MapOPIndicator_[0], *page->tmrFuelMapTrace, *page->cmdEditRPM, 1,
                                              {{"ECU restarting", "Base fuel map (non-cat)", true, 0},
                                               {"ECU restarting", "Base fuel map (cat)", false, 0},
                                               {"reply lost", "Base fuel map (non-cat)", true, 1},
                                               {"reply lost", "Base fuel map (cat)", false, 1},
                                               {"replies lost for several ticks", "Base fuel map (non-cat)", true, 4},
                                               {"replies lost for several ticks", "Base fuel map (cat)", false, 4}});
}

TEST_F(FuelMapTabTest, EditingFollowsTheIgnitionAndTheEntry) {
    // Ignition off at opening: the ten controls are grayed out.
    Ignition(false);
    Open(*page);
    for (QWidget* w : EditControls()) EXPECT_FALSE(Enabled(w)) << w->objectName().toStdString();

    // Choosing another map with the ignition off enables nothing.
    Select(QStringLiteral("WOT enrichment map (cat)"));
    page->tmrFuelMapTrace_Timer();
    for (QWidget* w : EditControls()) EXPECT_FALSE(Enabled(w)) << w->objectName().toStdString();

    // Once on for half a second, the entry decides.
    IgnitionOnSettled();
    for (QWidget* w : QList<QWidget*>{page->FuelMap, page->cmdMapInc1, page->cmdMapDec2, page->cmdMapIncPercent})
        EXPECT_TRUE(Enabled(w)) << w->objectName().toStdString();

    // The O2 entry is never edited in the grid, whatever the ignition does.
    Select(QString::fromLatin1(FUELMAP_O2_THRESHOLD));
    for (int step = 0; step < 2; ++step) {
        for (QWidget* w : QList<QWidget*>{page->FuelMap, page->cmdMapInc1, page->cmdMapDec1, page->cmdMapInc2, page->cmdMapDec2,
                           page->cmdMapIncPercent, page->cmdMapDecPercent})
            EXPECT_FALSE(Enabled(w)) << w->objectName().toStdString();
        EXPECT_TRUE(Enabled(page->cmdEditRPM));
        Ignition(false);
        page->tmrFuelMapTrace_Timer();
        EXPECT_FALSE(Enabled(page->cmdEditRPM));
        IgnitionOnSettled();
    }
    // The O2 entry forces the table and hides the chart choice; leaving it brings both back.
    EXPECT_TRUE(page->radioFuelMapView[0]->isChecked());
    EXPECT_FALSE(Shown(page->radioFuelMapView[1]));
    Select(QStringLiteral("Base fuel map (cat)"));
    EXPECT_TRUE(Shown(page->radioFuelMapView[1]));
    EXPECT_TRUE(Enabled(page->FuelMap));

    // Closing gives back exactly what the gray-out took.
    Ignition(false);
    page->tmrFuelMapTrace_Timer();
    Select(QStringLiteral("Primary load map"));
    page->CloseTab();
    EXPECT_TRUE(Enabled(page->FuelMap));
    EXPECT_TRUE(Enabled(page->cmdMapInc1));
    EXPECT_FALSE(Enabled(page->cmdMapIncPercent));
}

// An image whose cranking map header counts 200 points, more than fit before
// the next map: the user picks the map from the list, sees the note and the
// cells that fit, and neither keys nor buttons change the image.
TEST_F(FuelMapTabTest, AMapWithImpossibleHeaderCountsIsShownWithItsNoteAndTakesNoEdit) {
    Module1_FuelEPROM->WriteByte(0x380F, 200);
    const QByteArray before = Module1_FuelEPROM->GetImage();
    page->resize(1200, 800);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    Open(*page);
    IgnitionOnSettled();
    EXPECT_FALSE(Shown(page->lblFuelMapNote));

    page->MapSel->setFocus();
    QTest::keyClicks(page->MapSel, QStringLiteral("Cr"));
    ASSERT_EQ(page->WhichFuelMapIsSelected(), QStringLiteral("Cranking fuel map"));
    EXPECT_TRUE(Shown(page->lblFuelMapNote));
    EXPECT_EQ(page->lblFuelMapNote->text(), QString::fromLatin1(TABLEEDITOR_NOTE_IMPOSSIBLE_HEADER));
    // Within the page, below the help text.
    EXPECT_GE(page->lblFuelMapNote->y(), page->lblFuelMapHelp->geometry().bottom());
    EXPECT_LE(page->lblFuelMapNote->geometry().bottom(), page->picTab->height());
    EXPECT_GE(page->lblFuelMapNote->height(), page->lblFuelMapNote->heightForWidth(page->lblFuelMapNote->width()));
    EXPECT_EQ(page->FuelMap->Cols() - page->FuelMap->FixedCols(), 92);
    EXPECT_TRUE(page->FuelMap->ReadOnly());
    EXPECT_EQ(page->FuelMap->toolTip(), page->lblFuelMapNote->text());
    for (QPushButton* b : {page->cmdMapInc1, page->cmdMapDec1, page->cmdMapInc2, page->cmdMapDec2, page->cmdMapIncPercent,
                           page->cmdMapDecPercent})
        EXPECT_FALSE(Enabled(b)) << b->objectName().toStdString();

    // A click into the grid and the step letters, then the + button.
    const QRect cell = page->FuelMap->visualRect(page->FuelMap->model()->index(1, 3));
    QTest::mouseClick(page->FuelMap->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(page->FuelMap->Col(), 3);
    for (const Qt::Key key : {Qt::Key_Q, Qt::Key_W, Qt::Key_E, Qt::Key_5}) QTest::keyClick(page->FuelMap, key);
    QTest::mouseClick(page->cmdMapInc1, Qt::LeftButton);
    EXPECT_EQ(Module1_FuelEPROM->GetImage(), before);
    EXPECT_TRUE(services.prompter.Messages().empty());

    // Another map: no note, editing as usual.
    QTest::keyClick(page->MapSel, Qt::Key_Home);
    for (int i = 0; i < 4; ++i) QTest::keyClick(page->MapSel, Qt::Key_Down);
    ASSERT_EQ(page->WhichFuelMapIsSelected(), QStringLiteral("Warmup enrichment map (cat)"));
    EXPECT_FALSE(Shown(page->lblFuelMapNote));
    EXPECT_FALSE(page->FuelMap->ReadOnly());
    EXPECT_TRUE(Enabled(page->cmdMapInc1));
    QTest::mouseClick(page->FuelMap->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::keyClick(page->FuelMap, Qt::Key_Q);
    EXPECT_NE(Module1_FuelEPROM->GetImage(), before);
}

TEST_F(FuelMapTabTest, TheTraceSendsItsListOnceTheIgnitionIsOn) {
    for (const char* name : {"QVL_D", "QVL_D-TPS-GT"}) {
        Module1_FuelEPROM = Base(name);
        const EPROM& e = *Module1_FuelEPROM;
        Open(*page);
        ASSERT_TRUE(page->MonitoringConfigured());
        auto ram = [&](int16_t id) { return static_cast<char>(Misc_LHRamAddress(e.GetVariableAddress(id)) & 0xFF); };
        auto bit = [&](int16_t id) {
            uint8_t address = 0, mask = 0;
            e.GetBitVariableAddress(id, address, mask);
            return static_cast<char>(address);
        };
        QByteArray addresses = QByteArray() + char(0x11) + ram(10) + ram(2) + ram(11) + char(0x0B) + ram(12) + bit(3) +
                               bit(5) + ram(3) + ram(7) + bit(1) + bit(2);
        QByteArray sizes("\x01\x01\x02\x01\x02\x02\x01\x01\x02\x01\x01\x01", 12);
        if (e.LH23EZK_GetMAFType() == QLatin1String("TPS")) {
            addresses += QByteArray() + ram(17) + ram(18);
            sizes += QByteArray("\x01\x01", 2);
        }
        EXPECT_EQ(box.LiveAddresses().toHex(), addresses.toHex()) << name;
        EXPECT_EQ(box.LiveSizes().toHex(), sizes.toHex()) << name;
        page->CloseTab();
    }
}

TEST_F(FuelMapTabTest, DecodingTheTraceRecord) {
    const EPROM& e = *Module1_FuelEPROM;
    uint8_t addr = 0, bit1 = 0, bit2 = 0, bit3 = 0, bit5 = 0;
    e.GetBitVariableAddress(1, addr, bit1);
    e.GetBitVariableAddress(2, addr, bit2);
    e.GetBitVariableAddress(3, addr, bit3);
    e.GetBitVariableAddress(5, addr, bit5);
    auto record = [&](int throttle, uint8_t b9, uint8_t b14, uint8_t b15) {
        // 600 ticks of pulse width; A/F input bytes 0x34 0x12.
        QByteArray r(16, '\0');
        r[0] = 1;
        r[1] = 100;
        r[5] = 0x34;
        r[6] = 0x12;
        const QByteArray pw = LiveWord(e, 600);
        r[11] = pw[0];
        r[12] = pw[1];
        r[9] = static_cast<char>(b9);
        r[10] = static_cast<char>(bit5);
        r[13] = static_cast<char>(throttle);
        r[14] = static_cast<char>(b14);
        r[15] = static_cast<char>(b15);
        return r;
    };
    struct Case {
        int throttleByte;
        uint8_t status3, status1, status2;
        int16_t state;
        bool unstable;
        const char* pulseWidth;
    };
    const Case cases[] = {
        {0x07, 0, 0, 0, THROTTLE_IDLE, false, "1.60 ms"},      {0x04, 0, 0, 0, THROTTLE_CRUISE, false, "1.60 ms"},
        {0x05, 0, 0, 0, THROTTLE_IDLE, false, "1.60 ms"},      {0x06, 0, 0, 0, THROTTLE_WOT, false, "1.60 ms"},
        {0x01, 0, bit1, 0, THROTTLE_IDLE, false, "0.00 ms"},   {0x01, bit3, 0, bit2, THROTTLE_IDLE, true, "0.00 ms"},
        {0x01, 0, 0, bit2, THROTTLE_IDLE, true, "1.60 ms"},    {0x00, 0, 0, bit2, THROTTLE_CRUISE, false, "1.60 ms"},
    };
    for (const Case& c : cases) {
        const std::optional<FuelTraceSample> s = FuelMapTrace_Decode(e, record(c.throttleByte, c.status3, c.status1, c.status2));
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->afrRaw, 0x1234);
        EXPECT_EQ(s->rpmCode, 100);
        EXPECT_EQ(s->throttle, c.state) << c.throttleByte;
        EXPECT_EQ(s->unstable, c.unstable) << c.throttleByte;
        EXPECT_EQ(LiveText_PulseWidth(s->pulseWidthRaw), QString::fromLatin1(c.pulseWidth)) << c.throttleByte;
        EXPECT_TRUE(s->enhancedDutyCycle);
    }
    // The A/F word is the box's, low byte first, whatever the image's order.
    auto creator2 = Built(ImageBuilder().LH23().DebugMark());
    ASSERT_FALSE(creator2->GetByteOrder());
    // No data: empty, short or flagged invalid.
    QByteArray invalid = record(0, 0, 0, 0);
    invalid[0] = 0;
    EXPECT_FALSE(FuelMapTrace_Decode(e, invalid).has_value());
    EXPECT_FALSE(FuelMapTrace_Decode(e, record(0, 0, 0, 0).left(15)).has_value());
    EXPECT_FALSE(FuelMapTrace_Decode(e, QByteArray()).has_value());
    EXPECT_EQ(LiveText_DutyCycleMode(false), QStringLiteral("Normal duty cycle"));
    EXPECT_EQ(LiveText_O2Trim(0x8000 + 0x0200, IMAGECREATOR_STOCK).right(2), QStringLiteral(" %"));
}

TEST_F(FuelMapTabTest, TheOperatingPointFollowsTheMapsThrottleState) {
    Open(*page);
    struct Case {
        const char* entry;
        int32_t throttleSwitches;
        bool shown;
    };
    const Case cases[] = {
        {"Base fuel map (cat)", 0, true},          // any state
        {"Base fuel map (cat)", 2, true},
        {"WOT enrichment map (cat)", 0, false},    // cruise on a WOT map
        {"WOT enrichment map (cat)", 2, true},
        {"Cranking fuel map", 1, false},           // never
    };
    for (const Case& c : cases) {
        Engine(90, 200, c.throttleSwitches);
        Select(QString::fromLatin1(c.entry));
        page->tmrFuelMapTrace_Timer();
        EXPECT_EQ(Shown(page->MapOPIndicator_[0]), c.shown) << c.entry << " " << c.throttleSwitches;
    }
    // The live values of the sample.
    box.SetAnalog(0, 0x8000);
    page->tmrFuelMapTrace_Timer();
    EXPECT_NE(page->lblMapAFR->text(), QStringLiteral("-"));
    EXPECT_NE(page->lblMapEqR->text(), QStringLiteral("-"));
    EXPECT_TRUE(page->lblMonitorInjPW->text().endsWith(QStringLiteral(" ms")));
    EXPECT_EQ(page->lblMonitorInjInterval->text(), QStringLiteral("Normal duty cycle"));
}

TEST_F(FuelMapTabTest, AutoTuneGetsEveryValidSample) {
    struct Update {
        uint8_t code;
        int32_t load;
        int16_t region;
        bool unstable;
    };
    std::vector<Update> updates;
    std::vector<float> ratios;
    FuelMap_AutotuneHooks().Autotune_Update = [&](uint8_t code, int32_t load, float afr, int16_t region, bool unstable) {
        updates.push_back({code, load, region, unstable});
        ratios.push_back(afr);
    };
    Open(*page);
    Select(QStringLiteral("Warmup enrichment map (cat)"));
    Engine(80, 321, 0);
    box.SetAnalog(0, 0x8000);
    page->tmrFuelMapTrace_Timer();
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.back().code, 80);
    EXPECT_EQ(updates.back().load, 321);
    EXPECT_EQ(updates.back().region, THROTTLE_CRUISE);
    EXPECT_FALSE(updates.back().unstable);
    EXPECT_FLOAT_EQ(ratios.back(), Misc_AFRFromWideband(0x8000));
    // Whatever the input reads, also what the sensor cannot give: auto-tune
    // decides what it takes.
    box.SetAnalog(0, 0);
    page->tmrFuelMapTrace_Timer();
    EXPECT_FLOAT_EQ(ratios.back(), Misc_AFRFromWideband(0));
    // No sample, no update.
    const size_t count = updates.size();
    Ignition(false);
    page->tmrFuelMapTrace_Timer();
    EXPECT_EQ(updates.size(), count);
}

// With auto-tune in the program the button shows in the grid view and opens it.
TEST_F(FuelMapTabTest, TheAutotuneButtonOpensAutotuneWhereTheProgramHasIt) {
    int opened = 0;
    FuelMap_AutotuneHooks().Autotune_Open = [&] { ++opened; };
    page = std::make_unique<frmTabFuelMap>();
    page->resize(1100, 760);
    page->picTab->setGeometry(0, 0, 1100, 760);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    Open(*page);
    IgnitionOnSettled();
    EXPECT_TRUE(page->cmdAutotune->isVisible());
    ASSERT_TRUE(page->cmdAutotune->isEnabled());
    QTest::mouseClick(page->cmdAutotune, Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    QTest::mouseClick(page->radioFuelMapView[1], Qt::LeftButton);
    EXPECT_FALSE(page->cmdAutotune->isVisible()) << "not in the chart view";
    QTest::mouseClick(page->radioFuelMapView[0], Qt::LeftButton);
    EXPECT_TRUE(page->cmdAutotune->isVisible());
    // Gated by the ignition like every editing control.
    Ignition(false);
    page->tmrFuelMapTrace_Timer();
    EXPECT_FALSE(page->cmdAutotune->isEnabled());
}

// The tab is the site auto-tune works on for as long as it lives.
TEST_F(FuelMapTabTest, TheTabIsAutotunesSite) {
    ASSERT_EQ(FuelMap_AutotuneSite(), page.get());
    Open(*page);
    FuelMapAutotuneSite& site = *FuelMap_AutotuneSite();
    EXPECT_EQ(site.WhichFuelMapIsSelected(), QStringLiteral("Base fuel map (cat)"));
    EXPECT_EQ(site.Editor(), page->fuelmapeditor());
    site.SetMapSelEnabled(false);
    EXPECT_FALSE(page->MapSel->isEnabled());
    site.SetMapSelEnabled(true);
    EXPECT_TRUE(page->MapSel->isEnabled());
    // The cat map while the ECU runs non-cat: no point shown, until auto-tune
    // binds the markers to the map it tunes.
    CatMode(false);
    Select(QStringLiteral("Base fuel map (cat)"));
    Engine(static_cast<int32_t>(Editor().XAxisPoints()[5]), Editor().YAxisPoints()[7], 0);
    CatMode(false);
    page->tmrFuelMapTrace_Timer();
    EXPECT_FALSE(Shown(page->MapOPIndicator_[0]));
    site.BindOperatingPointControls();
    page->tmrFuelMapTrace_Timer();
    EXPECT_TRUE(Shown(page->MapOPIndicator_[0]));
    page.reset();
    EXPECT_EQ(FuelMap_AutotuneSite(), nullptr);
}

TEST_F(FuelMapTabTest, LettersAndButtonsStepTheSelectedCellsOrTheOperatingPoint) {
    Open(*page);
    page->FuelMap->SetRow(3);
    page->FuelMap->SetCol(4);
    const int32_t start = Editor().GetCellValue(2, 3);
    struct Step {
        char letter;
        int32_t change;
    };
    for (const Step& s : {Step{'q', 1}, Step{'Q', 1}, Step{'a', -1}, Step{'w', 10}, Step{'S', -10}}) {
        const int32_t before = Editor().GetCellValue(2, 3);
        int16_t key = s.letter;
        page->FuelMap_KeyPress(key);
        EXPECT_EQ(key, s.letter) << "the letter itself is left as it was";
        EXPECT_EQ(Editor().GetCellValue(2, 3), before + s.change) << s.letter;
    }
    page->cmdMapInc2_Click();
    page->cmdMapDec1_Click();
    EXPECT_EQ(Editor().GetCellValue(2, 3), start + 1 + 10 - 1);
    // The image holds what the grid shows (raw = shown - offset).
    int16_t x = 0, y = 0;
    Editor().GridToMap(3, 4, x, y);
    EXPECT_EQ(Module1_FuelEPROM->ReadMapCell(1, x, y), start + 10 + 128);

    // With the operating-point option the cell under the live point steps.
    page->radioFuelMapCell[1]->setChecked(true);
    Engine(static_cast<int32_t>(Editor().XAxisPoints()[5]), Editor().YAxisPoints()[7], 0);
    page->tmrFuelMapTrace_Timer();
    ASSERT_TRUE(Shown(page->MapOPIndicator_[0]));
    const int32_t row = static_cast<int32_t>(std::nearbyint(Editor().OperatingPointY()));
    const int32_t col = static_cast<int32_t>(std::nearbyint(Editor().OperatingPointX()));
    const int32_t opBefore = Editor().GetCellValue(row, col);
    int16_t w = 'W';
    page->FuelMap_KeyPress(w);
    EXPECT_EQ(Editor().GetCellValue(row, col), opBefore + 10);
    // The Edit menu's Copy reaches the grid.
    page->radioFuelMapCell[0]->setChecked(true);
    page->EditKeyPress(QStringLiteral("FuelMap"), TableEditor::KEYASCII_COPY);
    EXPECT_FALSE(services.clipboard.GetText().value_or(QString()).isEmpty());
}

TEST_F(FuelMapTabTest, TheViewSwitchShowsTheGridOrTheChart) {
    Open(*page);
    page->radioFuelMapView[1]->setChecked(true);
    page->radioFuelMapView_Click(1);
    EXPECT_FALSE(Shown(page->FuelMap));
    EXPECT_FALSE(Shown(page->fraFuelMapButtons));
    EXPECT_FALSE(Shown(page->cmdAutotune));
    EXPECT_TRUE(Shown(page->FuelMapChart));
    EXPECT_TRUE(page->FuelMapChart->ShowsBars());

    // A one-row map in the chart gets the line at its axis quantity.
    Select(QStringLiteral("Warmup enrichment map (cat)"));
    EXPECT_TRUE(page->FuelMapChart->ShowsCurve());
    Ram(1, *Module1_FuelEPROM, 11, QByteArray(1, char(120)));
    Engine(90, 200, 0);
    page->tmrFuelMapTrace_Timer();
    EXPECT_TRUE(page->FuelMapChart->OperatingPointShown());
    EXPECT_DOUBLE_EQ(page->FuelMapChart->OperatingPointX(), Misc_ADCToTempCurveA(120));

    page->radioFuelMapView[0]->setChecked(true);
    page->radioFuelMapView_Click(0);
    EXPECT_TRUE(Shown(page->FuelMap));
    EXPECT_TRUE(Shown(page->fraFuelMapButtons));
    EXPECT_FALSE(Shown(page->FuelMapChart));
    // Without auto-tune in the program its button stays away.
    EXPECT_FALSE(Shown(page->cmdAutotune));
}

TEST_F(FuelMapTabOpenGL, TheThreeDChartIsMadeWhenFirstShown) {
    MapChart_AllowOpenGL(true);
    if (const QString why = GL_Why3DChartUnavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    ExpectTheChartMadeWhenFirstShown(*page, page->FuelMap, page->FuelMapChart, page->radioFuelMapView);
}

TEST_F(FuelMapTabTest, TheAxisButtonsReapplyTheMap) {
    Open(*page);
    const TableEditor* before = page->fuelmapeditor();
    page->cmdEditRPM_Click();
    EXPECT_EQ(rpmEditorShown, 1);
    EXPECT_NE(page->fuelmapeditor(), before);
    page->cmdEditMAF_Click();
    EXPECT_EQ(mafEditorShown, 1);
    EXPECT_EQ(page->WhichFuelMapIsSelected(), QStringLiteral("Base fuel map (cat)"));
}

TEST_F(FuelMapTabTest, TheChartFillsThePageToItsMargins) {
    Open(*page);
    const double twips = 1440.0 / page->logicalDpiX();
    page->picTab->resize(1200, 800);
    page->Resize();
    const int wide = page->FuelMapChart->width();
    page->picTab->resize(1200 + static_cast<int>(std::lround(1000 / twips)), 800);
    page->Resize();
    EXPECT_NEAR((page->FuelMapChart->width() - wide) * twips, 1000, twips);
    EXPECT_NEAR(page->FuelMapChart->width() * twips,
                (page->picTab->width() - page->FuelMapChart->x()) * twips - 480, twips);
    page->picTab->resize(20, 20);
    page->Resize();
    EXPECT_EQ(page->FuelMapChart->width(), 0);
    EXPECT_EQ(page->FuelMapChart->height(), 0);
}

// ---------------------------------------------------------------- the page in a small window

TEST_F(FuelMapTabTest, EveryControlStaysReachableInWindowsOfEverySize) {
    const QStringList entries = {QStringLiteral("Base fuel map (cat)"), QString::fromLatin1(FUELMAP_O2_THRESHOLD),
                                 QStringLiteral("Warmup enrichment map (cat)"),
                                 QStringLiteral("Acceleration enrichment trigger threshold"),
                                 QStringLiteral("Primary load map")};
    bool opened = false;
    for (const QSize window : {QSize(800, 600), QSize(1024, 768), QSize(1600, 1000)}) {
        MapTab_ShowAt(*page, *page->picTab, MapTab_PageIn(window));
        if (!opened) Open(*page);
        opened = true;
        for (const QString& entry : entries) {
            SCOPED_TRACE(QStringLiteral("%1x%2 %3").arg(window.width()).arg(window.height()).arg(entry).toStdString());
            Select(entry);
            QApplication::processEvents();
            MapTab_ExpectReachable(*page->picTab, {page->O2Layer});
            // The grid shows a good part of the map, scrolling for the rest.
            const MapGrid* grid = page->FuelMap;
            const int rows = std::min(7, grid->Rows() - grid->FixedRows());
            const int cols = std::min(7, grid->Cols() - grid->FixedCols());
            EXPECT_GE(grid->DataArea().height(), rows * grid->rowHeight(grid->FixedRows()));
            EXPECT_GE(grid->DataArea().width(), cols * grid->columnWidth(grid->FixedCols()));
        }
    }
}

// Every caption and value of the page reads whole in every window from the
// smallest up, whichever map is shown: the frames of the top row at least as
// wide as their captions ("A/F ratio / Equivalence ratio" above two short
// values), the modify frame's buttons, the help and warning texts below.
TEST_F(FuelMapTabTest, EveryTextReadsWholeAtEveryWindowSize) {
    Engine(120, 300, 0);
    IgnitionOnSettled();
    const QStringList entries = {QStringLiteral("Base fuel map (cat)"), QString::fromLatin1(FUELMAP_O2_THRESHOLD),
                                 QStringLiteral("Warmup enrichment map (non-cat)"),
                                 QStringLiteral("Acceleration enrichment async pulse MAF rate-of-change compensation")};
    ExpectEveryTextWholeAtEveryWindowSize(*page, *page->picTab, entries, [this](const QString& e) { Select(e); },
                                          *page->lblMapAFR);
}

// The chart names its axes whole in every window from the smallest up: the
// curves of one-row maps with long names, and a map of two axes drawn flat.
TEST_F(FuelMapTabTest, TheChartsAxisTitlesReadWholeAtEveryWindowSize) {
    const QStringList entries = {QStringLiteral("Acceleration enrichment async pulse MAF rate-of-change compensation"),
                                 QStringLiteral("Acceleration enrichment (cat)"),
                                 QStringLiteral("Acceleration enrichment MAF rate-of-change compensation"),
                                 QStringLiteral("Base fuel map (cat)")};
    ExpectTheChartsTitlesWholeAtEveryWindowSize(*page, *page->picTab, *page->FuelMapChart, page->radioFuelMapView,
                                                entries, [this](const QString& e) { Select(e); });
}

TEST_F(FuelMapTabTest, TheHeadersStayInViewWhileTheCellsScroll) {
    MapTab_ShowAt(*page, *page->picTab, QSize(786, 480));
    Open(*page);
    MapGrid* grid = page->FuelMap;
    ASSERT_TRUE(Enabled(grid));
    // The user clicks a cell and walks to the far corner with the arrow keys.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 1)).center());
    for (int i = 0; i < 16; ++i) {
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Right);
    }
    ASSERT_EQ(grid->Row(), 16);
    ASSERT_EQ(grid->Col(), 16);
    ASSERT_GT(grid->verticalScrollBar()->value(), 0) << "the window is smaller than the map";
    ASSERT_GT(grid->horizontalScrollBar()->value(), 0);
    const QSize band = grid->HeaderBand();
    const QRect cell = grid->visualRect(grid->model()->index(16, 16));
    EXPECT_TRUE(grid->DataArea().contains(cell.translated(grid->viewport()->pos()))) << "the cell is in view, below the headers";

    // What the user sees at the top of the cell's column and at the left of its row: their headers.
    const auto headerAt = [&](QPoint inViewport) {
        QWidget* shown = page->childAt(MapTab_InWindow(grid->viewport(), inViewport));
        auto* pane = shown ? qobject_cast<QTableView*>(shown->parentWidget()) : nullptr;
        if (!pane || pane == grid) return QString();
        const QModelIndex index = pane->indexAt(pane->viewport()->mapFromGlobal(grid->viewport()->mapToGlobal(inViewport)));
        return index.isValid() ? grid->TextMatrix(index.row(), index.column()) : QString();
    };
    EXPECT_EQ(headerAt(QPoint(cell.center().x(), band.height() / 2)), grid->TextMatrix(0, 16));
    EXPECT_EQ(headerAt(QPoint(band.width() / 2, cell.center().y())), grid->TextMatrix(16, 0));

    // A click on the column header in view selects the column.
    QTest::mouseClick(page->windowHandle(), Qt::LeftButton, {},
                      MapTab_InWindow(grid->viewport(), QPoint(cell.center().x(), band.height() / 2)));
    EXPECT_EQ(grid->SelLeft(), 16);
    EXPECT_EQ(grid->SelRight(), 16);
    EXPECT_EQ(grid->SelTop(), 1);
    EXPECT_EQ(grid->SelBottom(), 16);

    // Back to the first cell: it comes out from under the headers.
    for (int i = 0; i < 16; ++i) {
        QTest::keyClick(grid, Qt::Key_Up);
        QTest::keyClick(grid, Qt::Key_Left);
    }
    const QRect first = grid->visualRect(grid->model()->index(1, 1));
    EXPECT_GE(first.top(), band.height());
    EXPECT_GE(first.left(), band.width());

    // With the ignition off the grid is disabled; the wheel still scrolls it.
    Ignition(false);
    page->tmrFuelMapTrace_Timer();
    ASSERT_FALSE(Enabled(grid));
    const int before = grid->verticalScrollBar()->value();
    MapTab_Wheel(grid->viewport(), grid->viewport()->rect().center(), -2);
    EXPECT_GT(grid->verticalScrollBar()->value(), before);
    MapTab_Wheel(grid->viewport(), QPoint(band.width() / 2, band.height() + 10), 2);  // over the header column
    EXPECT_EQ(grid->verticalScrollBar()->value(), before);
}

TEST_F(FuelMapTabTest, InASmallWindowTheWheelBringsTheLowestBoundariesIntoReach) {
    MapTab_ShowAt(*page, *page->picTab, MapTab_PageIn({800, 600}));
    Open(*page);
    ASSERT_TRUE(Module1_FuelEPROM->LH23_SetO2ActivationThresholdHigh(15, 15));
    Select(QString::fromLatin1(FUELMAP_O2_THRESHOLD));
    QApplication::processEvents();
    O2BoundaryMarker* marker = page->RowBoundaryMarker[16 + 15];
    const auto reachable = [&] {
        const QPoint at = MapTab_InWindow(marker, marker->rect().center());
        return marker->isVisible() && page->O2Layer->rect().contains(page->O2Layer->mapFrom(page.get(), at)) &&
               page->childAt(at) == marker;
    };
    ASSERT_FALSE(reachable()) << "the map is taller than the window";
    // Down, then sideways with Shift held, as far as the user needs.
    const QPoint middle = page->O2Layer->rect().center();
    for (int turn = 0; turn < 10 && marker->y() + marker->height() > page->O2Layer->height(); ++turn)
        MapTab_Wheel(page->O2Layer, middle, -1);
    for (int turn = 0; turn < 10 && !reachable(); ++turn) MapTab_Wheel(page->O2Layer, middle, -1, Qt::ShiftModifier);
    ASSERT_TRUE(reachable());
    // And the user drags it up a row.
    const QPoint from = MapTab_InWindow(marker, marker->rect().center());
    QTest::mousePress(page->windowHandle(), Qt::LeftButton, {}, from);
    const int row = page->FuelMap->rowHeight(1);
    for (int dy = -3; dy > -row; dy -= 3) QTest::mouseMove(page->windowHandle(), from + QPoint(0, dy));
    QTest::mouseMove(page->windowHandle(), from + QPoint(0, -row));
    QTest::mouseRelease(page->windowHandle(), Qt::LeftButton, {}, from + QPoint(0, -row));
    EXPECT_EQ(Module1_FuelEPROM->LH23_GetO2ActivationThresholdHigh(15), 14);
}

TEST_F(FuelMapTabTest, TheModifyFrameKeepsItsPlaceWhateverMapIsShown) {
    MapTab_ShowAt(*page, *page->picTab, MapTab_PageIn({1600, 1000}));
    Open(*page);
    MapTab_ExpectTheModifyFrameStaysPut(*page->MapSel, *page->fraFuelMapButtons, *page->FuelMap,
                                        {page->fraView, page->fraInjPW, page->fraAFR, page->fraO2});
}

TEST_F(FuelMapTabTest, TheChartsAxesAreTitledWithTheGridsCaptions) {
    MapTab_ShowAt(*page, *page->picTab, MapTab_PageIn({1100, 760}));
    Open(*page);
    QTest::mouseClick(page->radioFuelMapView[1], Qt::LeftButton);
    MapChartView* chart = page->FuelMapChart;
    ASSERT_TRUE(chart->isVisible());
    EXPECT_EQ(chart->ColumnsTitle(), page->lblFuelMapXAxis->text());
    EXPECT_EQ(chart->RowsTitle(), page->lblFuelMapYAxis->text());
    EXPECT_EQ(chart->ValuesTitle(), QStringLiteral("Base fuel map (cat)"));
    // Without OpenGL: a line per row, titled, the legend naming the rows it has room for.
    QChart* flat = chart->FlatBarsView()->chart();
    EXPECT_EQ(flat->axes(Qt::Horizontal).first()->titleText(), QStringLiteral("RPM"));
    EXPECT_EQ(flat->axes(Qt::Vertical).first()->titleText(), QStringLiteral("Base fuel map (cat)"));
    const QList<QLegendMarker*> markers = flat->legend()->markers();
    ASSERT_EQ(markers.size(), 16);
    EXPECT_EQ(markers.first()->label(), page->lblFuelMapYAxis->text() + QLatin1Char(' ') + page->FuelMap->TextMatrix(1, 0));
    EXPECT_TRUE(markers.first()->isVisible() && markers.last()->isVisible());
    int named = 0;
    for (const QLegendMarker* m : markers) named += m->isVisible() ? 1 : 0;
    const int entry = QFontMetrics(flat->legend()->font()).height() + 6;
    EXPECT_LE(named * entry, chart->FlatBarsView()->height()) << "every name shown fits";
    EXPECT_GE(flat->legend()->font().pointSizeF(), page->font().pointSizeF()) << "in type as large as the page's";

    // A map of one row: the curve's axes.
    page->MapSel->setFocus();
    Select(QStringLiteral("Warmup enrichment map (cat)"));
    ASSERT_TRUE(chart->ShowsCurve());
    const QChart* curve = chart->CurveView()->chart();
    EXPECT_EQ(curve->axes(Qt::Horizontal).first()->titleText(), page->lblFuelMapXAxis->text());
    EXPECT_FALSE(page->lblFuelMapXAxis->text().isEmpty());
    EXPECT_EQ(curve->axes(Qt::Vertical).first()->titleText(), QStringLiteral("Warmup enrichment map (cat)"));
}

// ---------------------------------------------------------------- O2-loop boundaries

TEST(O2Boundary, GeometryOfMarkersAndShades) {
    O2GridGeometry g;
    g.left = 100;
    g.top = 50;
    g.headerRowHeight = 20;
    g.rowHeight = 10;
    g.headerColWidth = 30;
    g.colWidth = 40;
    g.px = 1;
    // Columns: half a column at the left edge, one and a half at the right.
    EXPECT_FLOAT_EQ(O2Boundary_ColumnPlacement(g, 0).left, 132);
    EXPECT_FLOAT_EQ(O2Boundary_ColumnPlacement(g, 0).width, 20);
    EXPECT_FLOAT_EQ(O2Boundary_ColumnPlacement(g, 1).left, 152);
    EXPECT_FLOAT_EQ(O2Boundary_ColumnPlacement(g, 1).width, 40);
    EXPECT_FLOAT_EQ(O2Boundary_ColumnPlacement(g, 15).left, 132 + 14.5F * 40);
    EXPECT_FLOAT_EQ(O2Boundary_ColumnPlacement(g, 15).width, 60);
    // Marker tops and back: every boundary survives the round trip.
    EXPECT_FLOAT_EQ(O2Boundary_MarkerTop(g, 0), 70);
    EXPECT_FLOAT_EQ(O2Boundary_MarkerTop(g, 15), 70 + 156);
    EXPECT_FLOAT_EQ(O2Boundary_MarkerTop(g, 16), 70 + 160);
    for (int32_t v = 0; v <= 16; ++v) EXPECT_EQ(O2Boundary_FromMarkerTop(g, O2Boundary_MarkerTop(g, v)), v) << v;
    EXPECT_EQ(O2Boundary_FromMarkerTop(g, 70 + 155), 15);
    EXPECT_EQ(O2Boundary_FromMarkerTop(g, 70 + 158), 15);
    EXPECT_EQ(O2Boundary_FromMarkerTop(g, 70 + 159), 16);
    // Shades: none above a low threshold of 0, none below a high one of 16.
    EXPECT_FLOAT_EQ(O2Boundary_InactiveRect(g, 3, 0).height, 0);
    EXPECT_FLOAT_EQ(O2Boundary_InactiveRect(g, 3, 4).top, 72);
    EXPECT_FLOAT_EQ(O2Boundary_InactiveRect(g, 3, 4).height, 46);
    EXPECT_FLOAT_EQ(O2Boundary_InactiveRect(g, 19, 16).height, 0);
    const O2Rect high = O2Boundary_InactiveRect(g, 19, 10);
    EXPECT_FLOAT_EQ(high.top, 70 + 106);
    EXPECT_FLOAT_EQ(high.height, 161 - 106);
    // Drag limits.
    EXPECT_TRUE(O2Boundary_MoveAllowed(2, 7, 3, 8));
    EXPECT_FALSE(O2Boundary_MoveAllowed(2, 8, 3, 8));
    EXPECT_FALSE(O2Boundary_MoveAllowed(2, -1, 3, 8));
    EXPECT_TRUE(O2Boundary_MoveAllowed(18, 4, 3, 8));
    EXPECT_FALSE(O2Boundary_MoveAllowed(18, 3, 3, 8));
    EXPECT_FALSE(O2Boundary_MoveAllowed(18, 17, 3, 8));
}

TEST_F(FuelMapTabTest, DraggingABoundaryWritesTheThresholdOnRelease) {
    MapTab_ShowAt(*page, *page->picTab, MapTab_PageIn({1600, 1000}));
    Open(*page);
    Select(QString::fromLatin1(FUELMAP_O2_THRESHOLD));
    EPROM& e = *Module1_FuelEPROM;
    ASSERT_TRUE(e.LH23_SetO2ActivationThresholdLow(5, 3));
    ASSERT_TRUE(e.LH23_SetO2ActivationThresholdHigh(5, 9));
    Select(QString::fromLatin1(FUELMAP_O2_THRESHOLD));
    QApplication::processEvents();
    const int low = 5, high = 16 + 5;
    O2BoundaryMarker* lowMarker = page->RowBoundaryMarker[low];
    O2BoundaryMarker* highMarker = page->RowBoundaryMarker[high];
    ASSERT_TRUE(lowMarker->isVisible());
    EXPECT_FALSE(Enabled(page->FuelMap)) << "the grid itself stays disabled for this entry";
    const int row = page->FuelMap->rowHeight(1);
    const int top = lowMarker->y();
    QWindow* window = page->windowHandle();
    // Where the user grabs a marker: the pointer finds it there, over the grid.
    const auto grabAt = [](const O2BoundaryMarker* m) { return MapTab_InWindow(m, m->rect().center()); };
    EXPECT_EQ(page->childAt(grabAt(lowMarker)), lowMarker);
    const auto drag = [&](O2BoundaryMarker* m, int rows, Qt::MouseButton button = Qt::LeftButton) {
        const QPoint from = grabAt(m);
        QTest::mousePress(window, button, {}, from);
        // Row by row, a few pixels at a time.
        const int step = rows < 0 ? -3 : 3;
        for (int dy = step; std::abs(dy) < std::abs(rows * row); dy += step) QTest::mouseMove(window, from + QPoint(0, dy));
        QTest::mouseMove(window, from + QPoint(0, rows * row));
        return from + QPoint(0, rows * row);
    };

    // Down by two rows: white while held, moved boundary by boundary; the release writes.
    QPoint to = drag(lowMarker, 2);
    EXPECT_EQ(lowMarker->Colour(), QColor(Qt::white));
    EXPECT_NEAR(lowMarker->y(), top + 2 * row, 1);
    EXPECT_EQ(e.LH23_GetO2ActivationThresholdLow(5), 3) << "nothing is written before the release";
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    EXPECT_EQ(e.LH23_GetO2ActivationThresholdLow(5), 5);
    EXPECT_EQ(lowMarker->Colour(), QColor(Qt::black));
    EXPECT_NEAR(page->RowBoundaryRectangle[low]->height(), 5.6 * row, 2) << "the red shade reaches the new boundary";

    // The low boundary never reaches the high one.
    to = drag(lowMarker, 6);
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    EXPECT_EQ(e.LH23_GetO2ActivationThresholdLow(5), 8);
    // The high one may go down to the bottom edge.
    to = drag(highMarker, 8);
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    EXPECT_EQ(e.LH23_GetO2ActivationThresholdHigh(5), 16);

    // The right button and an ignition that is off move nothing; a drag the
    // ignition cut short goes back to the image's threshold.
    const int placed = lowMarker->y();
    to = drag(lowMarker, -3, Qt::RightButton);
    EXPECT_EQ(lowMarker->y(), placed);
    QTest::mouseRelease(window, Qt::RightButton, {}, to);
    to = drag(lowMarker, -3);
    EXPECT_LT(lowMarker->y(), placed);
    Ignition(false);
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    EXPECT_EQ(e.LH23_GetO2ActivationThresholdLow(5), 8);
    EXPECT_EQ(lowMarker->y(), placed);
    EXPECT_EQ(lowMarker->Colour(), QColor(Qt::black));
    to = drag(lowMarker, 1);
    EXPECT_EQ(lowMarker->y(), placed);
    EXPECT_EQ(lowMarker->Colour(), QColor(Qt::black));
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    EXPECT_EQ(e.LH23_GetO2ActivationThresholdLow(5), 8);

    // Another entry hides the overlay.
    Ignition(true);
    Select(QStringLiteral("Base fuel map (cat)"));
    for (int k = 0; k < O2_MARKERS; ++k) {
        EXPECT_FALSE(Shown(page->RowBoundaryMarker[static_cast<size_t>(k)]));
        EXPECT_FALSE(Shown(page->RowBoundaryRectangle[static_cast<size_t>(k)]));
    }
}
