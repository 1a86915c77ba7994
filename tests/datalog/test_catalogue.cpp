// The logged-variable catalogue: which boxes the images and aux settings
// offer and where they sit, and the stored selection through blanking and
// refilling the groups.

#include "datalog_fixture.h"

#include "device/aux_inputs.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "support/image_test_support.h"

namespace {

// "0-3,5,7" -> {0, 1, 2, 3, 5, 7}
std::vector<int16_t> indices(const char* ranges) {
    std::vector<int16_t> out;
    for (const QString& part : QString::fromLatin1(ranges).split(u',', Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(u'-');
        const int16_t a = static_cast<int16_t>(ends.first().toInt()), b = static_cast<int16_t>(ends.last().toInt());
        for (int16_t i = a; i <= b; ++i) out.push_back(i);
    }
    return out;
}

std::vector<int16_t> offered() {
    std::vector<int16_t> out;
    for (int16_t i = 0; i < DATALOG_VARIABLE_COUNT; ++i)
        if (DataLog_Variables().Variable(i).offered) out.push_back(i);
    return out;
}

QString captionOf(int16_t i) { return DataLog_Variables().Variable(i).caption; }

void tickAsUser(int16_t i, bool ticked) {
    DataLog_Variables().SetTicked(i, ticked);
    DataLog_VariableClicked(i);
}

}  // namespace

using Catalogue = DataLogTest;

// Offered boxes per MAF type, ignition revision and aux setup, with the fuel
// and ignition images loaded ("LH" and "EZK" after the start-up "").
TEST_F(Catalogue, OfferedBoxesPerImageAndAuxSetup) {
    const struct {
        const char* mafType;
        int16_t revision;
        std::array<bool, 4> auxEnabled;
        std::array<const char*, 4> auxNames;
        const char* offered;
        std::array<const char*, 4> auxCaptions;
    } cases[] = {
        {"Standard MAF", 2, {false, false, false, false}, {"", "", "", ""}, "0-3,5-14,17,29-37", {"", "", "", ""}},
        {"RangeMAF", 0, {false, false, false, false}, {"", "", "", ""}, "0-3,5-14,17,29-36", {"", "", "", ""}},
        {"TPS", 1, {true, false, false, false}, {"Boost", "", "", ""}, "0-3,5-17,29-36,47", {"Boost", "", "", ""}},
        {"MAP", 3, {false, true, true, false}, {"", "", "Oil", ""}, "0-15,17,29-37,48-49", {"", "(aux 2)", "Oil", ""}},
        {"", 2, {true, true, true, true}, {"  ", "", "EGT", "x"}, "0-3,5-14,17,29-37,47-50", {"  ", "(aux 2)", "EGT", "x"}},
        {"map", 2, {false, false, false, true}, {"", "", "", "Wide"}, "0-3,5-14,17,29-37,50", {"", "", "", "Wide"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mafType);
        DataLog_ResetState();
        DataLog_Init();
        CatalogueInputs in;
        in.mafType = QString::fromLatin1(c.mafType);
        in.ignitionRevision = c.revision;
        for (size_t n = 0; n < 4; ++n) {
            in.auxEnabled[n] = c.auxEnabled[n];
            in.auxName[n] = QString::fromLatin1(c.auxNames[n]);
        }
        DataLog_InitVariableListWith(QString(), in);
        DataLog_InitVariableListWith(QStringLiteral("LH"), in);
        DataLog_InitVariableListWith(QStringLiteral("EZK"), in);
        EXPECT_EQ(offered(), indices(c.offered));
        for (int16_t n = 0; n < 4; ++n) {
            EXPECT_EQ(captionOf(static_cast<int16_t>(DATALOG_AUX_FIRST + n)), QLatin1String(c.auxCaptions[static_cast<size_t>(n)]));
            EXPECT_EQ(DataLog_Variables().Variable(static_cast<int16_t>(DATALOG_AUX_FIRST + n)).key, QStringLiteral("AUX%1").arg(n + 1));
        }
        // Every frame packs its offered boxes in number order, nine to a
        // column, hidden boxes leaving no gap; a hidden box is unticked.
        std::array<int, 3> placed{};
        for (int16_t i = 0; i < DATALOG_VARIABLE_COUNT; ++i) {
            const LoggedVariable& v = DataLog_Variables().Variable(i);
            if (!v.offered) {
                EXPECT_FALSE(v.ticked);
                continue;
            }
            int& k = placed[static_cast<size_t>(v.frame)];
            EXPECT_EQ(v.Top(), 240 + 240 * (k % 9)) << i;
            EXPECT_EQ(v.Left(), 240 + 2040 * (k / 9)) << i;
            ++k;
        }
        EXPECT_TRUE(DataLog_Variables().KnockCounterShown());
    }
}

TEST_F(Catalogue, CaptionsKeysAndFramesOfTheGroups) {
    DataLog_Init();
    CatalogueInputs tps;
    tps.mafType = QStringLiteral("TPS");
    for (const char* code : {"LH", "LH22", "EZK", "EZF"}) DataLog_InitVariableListWith(QLatin1String(code), tps);
    const DataLogVariables& v = DataLog_Variables();
    EXPECT_EQ(v.Variable(8).caption, QString::fromUtf8("Coolant temp (\xC2\xB0 C)"));
    EXPECT_EQ(v.Variable(36).caption, QStringLiteral("Throttle  position"));
    EXPECT_EQ(v.Variable(10).caption, QStringLiteral("Throttle position"));
    EXPECT_EQ(v.Variable(16).key, QStringLiteral("LH_MUX_BARO"));
    EXPECT_EQ(v.Variable(45).key, QStringLiteral("EZF_AIRTEMPF"));
    EXPECT_FALSE(v.Variable(18).offered);
    EXPECT_TRUE(v.Variable(18).key.isEmpty());
    // With a TPS image the fuel frame holds 0..3, 5..9 in its first column and
    // 10..17 in its second, at Left 2280.
    EXPECT_EQ(v.Variable(9).Top(), 2160);
    EXPECT_EQ(v.Variable(9).Left(), 240);
    EXPECT_EQ(v.Variable(10).Top(), 240);
    EXPECT_EQ(v.Variable(10).Left(), 2280);
    EXPECT_EQ(v.Variable(17).Top(), 240 + 240 * 7);
    EXPECT_EQ(v.Variable(17).frame, DataLogFrame::Fuel);
    // Both fuel groups share the fuel frame, LH 2.2 after LH 2.3.
    EXPECT_EQ(v.Variable(19).frame, DataLogFrame::Fuel);
    EXPECT_EQ(v.Variable(19).Left(), 240 + 2040 * 1);
    // EZF after the eight EZK boxes of a revision-0 image.
    EXPECT_EQ(v.Variable(38).frame, DataLogFrame::Ignition);
    EXPECT_EQ(v.Variable(38).Top(), 240 + 240 * 8);
    EXPECT_EQ(v.Variable(39).Left(), 2280);
    EXPECT_EQ(v.Variable(39).Top(), 240);
}

// The codes: "" blanks everything but the aux boxes of enabled inputs;
// "!<group>" blanks its group; any other text changes no group.
TEST_F(Catalogue, GroupCodes) {
    DataLog_Init();
    CatalogueInputs in;
    in.mafType = QStringLiteral("MAP");
    in.ignitionRevision = 2;
    in.auxEnabled = {false, true, false, false};
    const struct {
        const char* code;
        const char* offered;
        bool knock;
    } steps[] = {
        {"", "48", false},
        {"LH", "0-15,17,48", false},
        {"EZK", "0-15,17,29-37,48", true},
        {"Refresh", "0-15,17,29-37,48", true},
        {"lh", "0-15,17,29-37,48", true},
        {"Init", "0-15,17,29-37,48", true},
        {"!LH", "29-37,48", true},
        {"!EZK", "48", false},
        {"EZF", "38-46,48", false},
        {"LH22", "19-28,38-46,48", false},
        {"!LH22", "38-46,48", false},
        {"!EZF", "48", false},
        {"EZK", "29-37,48", true},
        {"", "48", false},
    };
    for (const auto& s : steps) {
        DataLog_InitVariableListWith(QLatin1String(s.code), in);
        EXPECT_EQ(offered(), indices(s.offered)) << s.code;
        EXPECT_EQ(DataLog_Variables().KnockCounterShown(), s.knock) << s.code;
    }
}

// A fuel image replaced by one of another MAF type: the boxes only the old
// one offered go, whatever the order of the calls.
TEST_F(Catalogue, AFillNeverKeepsABoxOfTheImageBefore) {
    DataLog_Init();
    CatalogueInputs map, standard;
    map.mafType = QStringLiteral("MAP");
    standard.mafType = QStringLiteral("Standard MAF");
    DataLog_InitVariableListWith(QStringLiteral("LH"), map);
    EXPECT_TRUE(DataLog_Variables().Variable(4).offered);
    DataLog_InitVariableListWith(QStringLiteral("LH"), standard);
    EXPECT_FALSE(DataLog_Variables().Variable(4).offered);
    EXPECT_FALSE(DataLog_Variables().Variable(15).offered);
}

// Blank and refill sequences: the stored keys survive a group's blanking
// (an image reload), the ticks come back with the group; only the user's
// untick removes a key.
TEST_F(Catalogue, BlankAndRefillKeepTheStoredKeys) {
    DataLog_Init();
    DataLog_Variables().Selection().Load(QStringLiteral("LH_RPM,EZK_KNOCK,AUX2,SOMETHING_ELSE"));
    CatalogueInputs in;
    in.mafType = QStringLiteral("Standard MAF");
    in.ignitionRevision = 2;
    in.auxEnabled = {false, true, false, false};
    const auto ticked = [] {
        std::vector<int16_t> out;
        for (int16_t i = 0; i < DATALOG_VARIABLE_COUNT; ++i)
            if (DataLog_Variables().Ticked(i)) out.push_back(i);
        return out;
    };
    const auto stored = [] { return DataLog_Variables().Selection().Stored(); };

    DataLog_InitVariableListWith(QString(), in);
    EXPECT_EQ(ticked(), indices("48"));
    DataLog_InitVariableListWith(QStringLiteral("LH"), in);
    EXPECT_EQ(ticked(), indices("0,48"));
    DataLog_InitVariableListWith(QStringLiteral("EZK"), in);
    EXPECT_EQ(ticked(), indices("0,32,48"));

    // Reloading the ignition image: blank, then fill.
    DataLog_InitVariableListWith(QStringLiteral("!EZK"), in);
    EXPECT_EQ(ticked(), indices("0,48"));
    EXPECT_EQ(stored(), QStringLiteral("LH_RPM,EZK_KNOCK,AUX2,SOMETHING_ELSE"));
    DataLog_InitVariableListWith(QStringLiteral("EZK"), in);
    EXPECT_EQ(ticked(), indices("0,32,48"));

    // Aux input 2 switched off in the aux dialog, and on again.
    in.auxEnabled[1] = false;
    DataLog_InitVariableListWith(QStringLiteral("Refresh"), in);
    EXPECT_EQ(ticked(), indices("0,32"));
    in.auxEnabled[1] = true;
    DataLog_InitVariableListWith(QStringLiteral("Refresh"), in);
    EXPECT_EQ(ticked(), indices("0,32,48"));

    // The user's untick drops the key; the box comes back unticked.
    tickAsUser(0, false);
    EXPECT_EQ(stored(), QStringLiteral("EZK_KNOCK,AUX2,SOMETHING_ELSE"));
    DataLog_InitVariableListWith(QStringLiteral("!LH"), in);
    DataLog_InitVariableListWith(QStringLiteral("LH"), in);
    EXPECT_EQ(ticked(), indices("32,48"));
    // Ticking it again takes the lowest free slot.
    tickAsUser(0, true);
    EXPECT_EQ(stored(), QStringLiteral("LH_RPM,EZK_KNOCK,AUX2,SOMETHING_ELSE"));
    tickAsUser(5, true);
    EXPECT_EQ(stored(), QStringLiteral("LH_RPM,EZK_KNOCK,AUX2,SOMETHING_ELSE,LH_AFR"));
}

TEST_F(Catalogue, SelectionSlots) {
    DataLogSelection s;
    // An empty piece leaves its slot free; the next tick takes it.
    s.Load(QStringLiteral("LH_RPM,,EZK_RPM"));
    EXPECT_EQ(s.Slots()[0], QStringLiteral("LH_RPM"));
    EXPECT_TRUE(s.Slots()[1].isEmpty());
    EXPECT_EQ(s.Slots()[2], QStringLiteral("EZK_RPM"));
    EXPECT_EQ(s.Stored(), QStringLiteral("LH_RPM,EZK_RPM"));
    s.Tick(QStringLiteral("LH_MAF"));
    EXPECT_EQ(s.Stored(), QStringLiteral("LH_RPM,LH_MAF,EZK_RPM"));

    // A key twice: one untick removes both copies; a tick leaves one.
    s.Load(QStringLiteral("A,B,A"));
    s.Tick(QStringLiteral("A"));
    EXPECT_EQ(s.Stored(), QStringLiteral("A,B"));
    s.Load(QStringLiteral("A,B,A"));
    s.Untick(QStringLiteral("A"));
    EXPECT_EQ(s.Stored(), QStringLiteral("B"));

    // Keys are compared exactly; nothing stored gives "".
    s.Load(QStringLiteral("lh_rpm"));
    EXPECT_FALSE(s.Contains(QStringLiteral("LH_RPM")));
    s.Load(QString());
    EXPECT_EQ(s.Stored(), QString());

    // At most 99 pieces: the 99th keeps the rest, slot 99 stays free.
    QStringList many;
    for (int i = 0; i < 120; ++i) many << QStringLiteral("K%1").arg(i);
    s.Load(many.join(u','));
    EXPECT_EQ(s.Slots()[97], QStringLiteral("K97"));
    EXPECT_EQ(s.Slots()[98], QStringList(many.mid(98)).join(u','));
    EXPECT_TRUE(s.Slots()[99].isEmpty());
    // With every slot used a new key is not recorded.
    s.Tick(QStringLiteral("NEW1"));
    EXPECT_EQ(s.Slots()[99], QStringLiteral("NEW1"));
    s.Tick(QStringLiteral("NEW2"));
    EXPECT_FALSE(s.Contains(QStringLiteral("NEW2")));
}

// The inputs come from the loaded images and the aux settings.
TEST_F(Catalogue, InputsFromTheImagesAndAuxSettings) {
    EPROM_static_Reset();
    EPROM_static_Init();
    AuxInputs_ResetState();
    Module1_FuelEPROM = TestImage_Base("QVL_D-TPS-GT");
    Module1_IgnitionEPROM = TestImage_Base("EZK_D-S4");
    AuxInputs_SetEnabled(3, true);
    AuxInputs_SetName(3, QStringLiteral("Oil press"));
    const CatalogueInputs in = DataLog_CatalogueInputs();
    EXPECT_EQ(in.mafType, QStringLiteral("TPS"));
    EXPECT_GE(in.ignitionRevision, 2);
    EXPECT_TRUE(in.auxEnabled[2]);
    EXPECT_FALSE(in.auxEnabled[0]);
    EXPECT_EQ(in.auxName[2], QStringLiteral("Oil press"));

    DataLog_Init();
    DataLog_InitVariableList(QStringLiteral("LH"));
    DataLog_InitVariableList(QStringLiteral("EZK"));
    EXPECT_EQ(offered(), indices("0-3,5-17,29-37,49"));
    EPROM_static_Reset();
    AuxInputs_ResetState();
}
