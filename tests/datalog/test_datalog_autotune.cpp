// Auto-tune from a recorded run: the columns it needs, the lagged row, the
// walk over the map's RPM points and its corrections, the questions for the
// target and the lag (Cancel ends it), the report, and the cells that hold
// no number.

#include "autotune_fixture.h"

#include "datalog/datalog_autotune.h"
#include "datalog/datalog_runs.h"
#include "image/eprom_code_change.h"
#include "shared/misc_rpm.h"
#include "shared/numbers.h"
#include "support/running_pem_writes.h"

#include <map>
#include <set>

namespace {

constexpr int32_t ADJUSTED = Grid_RGB(0, 255, 0);

class DataLogAutotuneTest : public AutotuneTest {
protected:
    DataLogAutotuneTest() { host.tab = QStringLiteral("DataLogging"); }

    // An engine speed whose code stands exactly on RPM point `col` of the map.
    int32_t RpmAt(int16_t col) {
        const int32_t rpm = Misc_LH23RPMCodeToRPM(SpeedAt(col));
        EXPECT_FLOAT_EQ(Editor().FindXCoord(Misc_LH23RPMToRPMCode(rpm)), col);
        return rpm;
    }
    // An engine speed whose position on the RPM axis lies strictly between lo and hi.
    int32_t RpmBetween(float lo, float hi) {
        for (int32_t rpm = 0; rpm <= 10000; ++rpm) {
            const float x = Editor().FindXCoord(Misc_LH23RPMToRPMCode(rpm));
            if (x > lo && x < hi) return rpm;
        }
        ADD_FAILURE() << "no speed between " << lo << " and " << hi;
        return 0;
    }

    struct Record {
        double time;
        int32_t rpm;
        int16_t mafRow;
        const char* afr;
    };
    // A run of the four columns the walk reads, and one more.
    int32_t Run(const std::vector<Record>& records) {
        std::vector<QStringList> rows;
        for (const Record& r : records)
            rows.push_back({Num_Format(r.time, "0.00", QLocale::c()), QString::number(r.rpm),
                            QString::number(LoadAt(r.mafRow)), QString::fromLatin1(r.afr), QStringLiteral("12.7")});
        return RunWith({"Time [s]", "RPM", "MAF signal", "A/F ratio", "Battery [V]"}, rows);
    }
    const RunTable& Table(int32_t slot) { return DataLog_Runs().Model(slot)->Table(); }
    DataLogAutotuneResult Compute(int32_t slot, float target = 12.5F, float lag = 0.0F) {
        DataLogAutotuneColumns c;
        EXPECT_EQ(DataLogAutotune_FindColumns(Table(slot), c), QString());
        return DataLogAutotune_Compute(Table(slot), c, Editor(), target, lag, u'.');
    }
    void ClearColours() {
        for (int16_t r = 0; r < Editor().GetYAxisSize(); ++r)
            for (int16_t c = 0; c < Editor().GetXAxisSize(); ++c) Editor().SetCellColor(r, c, AUTOTUNE_COLOR_NOT_VISITED);
    }
    // The columns whose cells the corrections coloured.
    std::set<int16_t> CorrectedColumns() {
        std::set<int16_t> out;
        for (int16_t r = 0; r < Editor().GetYAxisSize(); ++r)
            for (int16_t c = 0; c < Editor().GetXAxisSize(); ++c)
                if (Editor().GetCellColor(r, c) == ADJUSTED) out.insert(c);
        return out;
    }
};

// ---------------------------------------------------------------- columns

TEST_F(DataLogAutotuneTest, TheColumnsAreFoundByTheirCaptionsOrTheFirstMissingIsNamed) {
    struct Case {
        QStringList header;
        int rows;
        const char* message;
    };
    const Case cases[] = {
        {{"RPM", "MAF signal", "A/F ratio"}, 1, "Time stamp column is missing from data log"},
        {{"Time [s]", "MAF signal", "A/F ratio"}, 1, "RPM column is missing from data log"},
        {{"Time [s]", "RPM", "MAF signal [%]", "A/F ratio"}, 1, "MAF signal column is missing from data log"},
        {{"Time [s]", "RPM", "MAF signal", "A/F Ratio"}, 1, "A/F ratio column is missing from data log"},
        {{"RPM", "MAF signal"}, 1, "Time stamp column is missing from data log"},
        {{"Time [s]", "RPM", "MAF signal", "A/F ratio"}, 0, "Data log contains too little data"},
        {{"time [s]", "RPM ", "MAF signal", "A/F ratio"}, 1, "Time stamp column is missing from data log"},
        {{"Time [s]", "RPM", "MAF signal", "A/F ratio"}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.join('|').toStdString());
        RunTable t;
        t.SetHeader(c.header);
        for (int r = 0; r < c.rows; ++r) t.AppendRow();
        DataLogAutotuneColumns columns;
        EXPECT_EQ(DataLogAutotune_FindColumns(t, columns), QString::fromLatin1(c.message));
    }
    // The rightmost of equal captions: the ignition's columns stand right of the fuel's.
    RunTable t;
    t.SetHeader({"Time [s]", "RPM", "MAF signal", "A/F ratio", "RPM", "Ign adv", "A/F ratio"});
    t.AppendRow();
    DataLogAutotuneColumns c;
    EXPECT_EQ(DataLogAutotune_FindColumns(t, c), QString());
    EXPECT_EQ(c.time, 0);
    EXPECT_EQ(c.rpm, 4);
    EXPECT_EQ(c.maf, 2);
    EXPECT_EQ(c.afr, 6);
}

// ---------------------------------------------------------------- the lagged row

TEST_F(DataLogAutotuneTest, TheLaggedRowIsTheNearestInTimeOnceTheLagIsReached) {
    struct Case {
        const char* what;
        QStringList times;
        int32_t row;
        float lag;
        int32_t lagged;
    };
    const Case cases[] = {
        {"the nearest after the lag", {"0.00", "0.10", "0.20", "0.30"}, 0, 0.17F, 2},
        {"a lag of 0 pairs a row with itself", {"0.00", "0.10"}, 0, 0.0F, 0},
        {"a later row of the same time does not replace it", {"0.00", "0.00"}, 0, 0.0F, 0},
        {"the last row has none", {"0.00", "0.10"}, 1, 0.0F, -1},
        {"a log that ends before the lag has none", {"0.00", "0.10"}, 0, 0.5F, -1},
        {"of two rows equally near, the earlier", {"0.00", "0.10", "0.30"}, 0, 0.2F, 1},
        {"the search stops where rows grow farther", {"0.00", "0.20", "0.50", "0.21"}, 0, 0.2F, 1},
        {"a row without a time is passed over", {"0.00", "n/a", "", "0.20"}, 0, 0.2F, 3},
        {"a row whose own time is no number has none", {"x", "0.10"}, 0, 0.0F, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunTable t;
        t.SetHeader({"Time [s]"});
        for (const QString& time : c.times) t.SetText(t.AppendRow(), 0, time, u'.');
        DataLogAutotuneColumns columns;
        columns.time = 0;
        EXPECT_EQ(DataLogAutotune_FindLaggedRow(t, columns, c.row, c.lag, u'.'), c.lagged);
    }
}

// ---------------------------------------------------------------- the walk

TEST_F(DataLogAutotuneTest, EachRpmPointReachedCorrectsItsOwnColumnOnce) {
    struct Case {
        const char* what;
        std::vector<float> positions;  // on the RPM axis, one record each
        std::set<int16_t> columns;
        int corrections;
    };
    const Case cases[] = {
        {"a steady rise", {1, 1.5F, 2, 2.5F, 3, 3.5F, 4, 4, 4}, {2, 3, 4}, 3},
        // The speed jumped over points 2 and 3: each gets its correction
        // from the records that follow, none lands twice on column 4.
        {"a jump over points", {1, 4, 4, 4, 4, 4, 4}, {2, 3, 4}, 3},
        {"falling only", {6, 5, 4, 3, 2, 1}, {}, 0},
        // Past point 3 and close to 4, then past 4: points 3 and 4, once each.
        {"a point passed at a fraction", {2, 3.75F, 4.25F, 4.25F}, {3, 4}, 2},
        {"a first record on a point waits for the next point", {2, 2, 2.5F, 3, 3}, {3}, 1},
        {"the last record never corrects", {1, 2}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Record> records;
        double time = 0;
        for (const float x : c.positions) {
            const bool whole = x == std::floor(x);
            const int32_t rpm = whole ? RpmAt(static_cast<int16_t>(x)) : RpmBetween(x - 0.25F, x + 0.25F);
            records.push_back({time, rpm, 5, "15.00"});
            time += 0.1;
        }
        const int32_t slot = Run(records);
        ClearColours();
        const DataLogAutotuneResult result = Compute(slot);
        EXPECT_EQ(CorrectedColumns(), c.columns);
        EXPECT_EQ(result.corrections, c.corrections);
        EXPECT_EQ(result.report.count(QStringLiteral("\r\n")), c.corrections);
        EXPECT_FALSE(result.writeFailed);
        DataLog_CloseRun(0);
    }
}

TEST_F(DataLogAutotuneTest, ACorrectionScalesTheCellAtTheLoggedAirflowAndIsReported) {
    const int32_t before = Editor().GetCellValue(7, 3);
    const int32_t slot = Run({{0.0, RpmAt(2), 7, "14.70"}, {0.1, RpmAt(3), 7, "14.70"}, {0.2, RpmAt(3), 7, "14.85"},
                              {0.3, RpmAt(3), 7, "0.00"}});
    // With a lag of 0.1 s the ratio is that of the record after.
    const DataLogAutotuneResult result = Compute(slot, 12.5F, 0.1F);
    const float ratio = 14.85F / 12.5F - 1;
    EXPECT_EQ(Editor().GetCellValue(7, 3), Num_ToInt32((before + 512.0) * (1.0 + ratio) - 512.0));
    const int32_t rpm = RpmAt(3);
    EXPECT_EQ(result.report, QStringLiteral("%1 RPM (point %2): AFR=14.85 => 18.8%\r\n")
                                 .arg(rpm)
                                 .arg(Misc_LH23RPMCodeToRPM(Misc_LH23RPMToRPMCode(rpm))));
}

TEST_F(DataLogAutotuneTest, EachReportLineNamesThePointWhoseColumnItCorrected) {
    // The speed jumps from point 1 past points 2 and 3 to point 4 and stays:
    // the three records after the jump correct columns 2, 3 and 4, and each
    // line names its own point, not the speed the record stands on.
    const int32_t top = RpmAt(4);
    const int32_t slot = Run({{0.0, RpmAt(1), 5, "15.00"}, {0.1, top, 5, "15.00"}, {0.2, top, 5, "15.00"},
                              {0.3, top, 5, "15.00"}, {0.4, top, 5, "15.00"}});
    ClearColours();
    const DataLogAutotuneResult result = Compute(slot);
    EXPECT_EQ(CorrectedColumns(), std::set<int16_t>({2, 3, 4}));
    const QStringList lines = result.report.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    for (int16_t k = 0; k < 3; ++k) {
        const int32_t point = Misc_LH23RPMCodeToRPM(SpeedAt(static_cast<int16_t>(k + 2)));
        EXPECT_EQ(lines[k], QStringLiteral("%1 RPM (point %2): AFR=15 => 20.0%").arg(top).arg(point)) << k;
    }
}

TEST_F(DataLogAutotuneTest, ASpeedNoEngineTurnsCorrectsNothing) {
    // A hand-edited speed past the 10000 rpm a recording ever writes (or
    // below 0) is passed over like a cell without a number: it reaches no
    // point, and the next records go on from where the walk stood.
    for (const char* speed : {"15000000", "10001", "99999999999", "-1", "-99999999999"}) {
        SCOPED_TRACE(speed);
        const int32_t slot = RunWith({"Time [s]", "RPM", "MAF signal", "A/F ratio"},
                                     {{"0.00", QString::number(RpmAt(2)), "100", "14.7"},
                                      {"0.10", QString::fromLatin1(speed), "100", "15.0"},
                                      {"0.20", QString::fromLatin1(speed), "100", "15.0"},
                                      {"0.30", QString::number(RpmAt(3)), "100", "15.0"},
                                      {"0.40", QString::number(RpmAt(3)), "100", "15.0"}});
        ClearColours();
        const DataLogAutotuneResult result = Compute(slot);
        EXPECT_EQ(CorrectedColumns(), std::set<int16_t>({3}));
        EXPECT_EQ(result.report, QStringLiteral("%1 RPM (point %2): AFR=15 => 20.0%\r\n")
                                     .arg(RpmAt(3))
                                     .arg(Misc_LH23RPMCodeToRPM(SpeedAt(3))));
        DataLog_CloseRun(0);
    }
    // 10000 rpm itself is a speed a recording gives: it reaches the points up to there.
    const int32_t slot = RunWith({"Time [s]", "RPM", "MAF signal", "A/F ratio"},
                                 {{"0.00", QString::number(RpmAt(2)), "100", "14.7"},
                                  {"0.10", "10000", "100", "15.0"},
                                  {"0.20", "10000", "100", "15.0"},
                                  {"0.30", "10000", "100", "15.0"}});
    ClearColours();
    EXPECT_EQ(Compute(slot).corrections, 2);
    EXPECT_EQ(CorrectedColumns(), std::set<int16_t>({3, 4}));
}

TEST_F(DataLogAutotuneTest, ARatioTheSensorCannotGiveLetsThePointWaitForTheNextRecord) {
    // The record reaching point 3 reads 0 (no sensor) or its end (19): no
    // correction from it; the next record, still past the point, gives it.
    for (const char* bad : {"0.00", "19.00", "n/a", "25.00"}) {
        SCOPED_TRACE(bad);
        const int32_t slot = Run({{0.0, RpmAt(2), 4, "14.70"}, {0.1, RpmAt(3), 4, bad}, {0.2, RpmAt(3), 6, "15.00"},
                                  {0.3, RpmAt(3), 6, "15.00"}});
        ClearColours();
        const DataLogAutotuneResult result = Compute(slot);
        EXPECT_EQ(result.corrections, 1);
        EXPECT_EQ(Editor().GetCellColor(4, 3), AUTOTUNE_COLOR_NOT_VISITED);
        EXPECT_EQ(Editor().GetCellColor(6, 3), ADJUSTED);
        DataLog_CloseRun(0);
    }
}

TEST_F(DataLogAutotuneTest, CellsThatHoldNoNumberOrTooLargeAOneAreSafe) {
    const int32_t slot = RunWith({"Time [s]", "RPM", "MAF signal", "A/F ratio"},
                                 {{"0.00", QString::number(RpmAt(2)), "100", "14.7"},
                                  {"0.10", "n/a", "100", "15.0"},
                                  {"0.20", QString::number(RpmAt(3)), "1e30", "15.0"},
                                  {"0.30", QString::number(RpmAt(4)), "-1e30", "15.0"},
                                  {"0.40", QString::number(RpmAt(5)), "", "15.0"},
                                  {"0.50", QString::number(RpmAt(5)) + ".5", "0100", "15.0"},
                                  {"0.60", QString::number(RpmAt(5)), "100", "15.0"}});
    const DataLogAutotuneResult result = Compute(slot);
    // Airflows beyond 32 bits land on the axis's ends; the record halfway to
    // the next whole speed (rounded to the even one) corrects point 5.
    EXPECT_EQ(result.corrections, 3);
    EXPECT_FALSE(result.report.contains(QStringLiteral("n/a")));
    const QStringList lines = result.report.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QString::number(RpmAt(3)) + QStringLiteral(" RPM"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QString::number(RpmAt(4)) + QStringLiteral(" RPM"))) << lines[1].toStdString();
    const int32_t rounded = lines[2].section(u' ', 0, 0).toInt();
    EXPECT_TRUE(rounded == RpmAt(5) || rounded == RpmAt(5) + 1) << lines[2].toStdString();
}

// ---------------------------------------------------------------- the questions

TEST_F(DataLogAutotuneTest, TheTargetAndTheLagAreAskedAndChecked) {
    struct Case {
        QString target, lag;
        const char* message;  // nullptr: the walk ran
    };
    const Case cases[] = {
        {"10.0", "0", nullptr},
        {"17", "1.0", nullptr},
        {"9.99", "", "Invalid target A/F ratio!"},
        {"17.01", "", "Invalid target A/F ratio!"},
        {"12.5", "1.01", "Invalid lag time!"},
        {"12.5", "-0.01", "Invalid lag time!"},
    };
    const int32_t slot = Run({{0.0, RpmAt(2), 4, "14.70"}, {0.1, RpmAt(3), 4, "15.00"}, {0.2, RpmAt(3), 4, "15.00"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString() + " " + c.lag.toStdString());
        services.prompter.Clear();
        host.calls.clear();
        host.tab = QStringLiteral("DataLogging");
        services.prompter.QueueInput(c.target);
        if (!c.lag.isEmpty()) services.prompter.QueueInput(c.lag);
        DataLogAutotune_Run(slot);
        EXPECT_EQ(services.prompter.InputDefaults().first(), QStringLiteral("12.5"));
        if (c.message) {
            EXPECT_EQ(services.prompter.Texts(), QStringList{c.message});
            EXPECT_TRUE(host.calls.isEmpty()) << "nothing changed";
        } else {
            EXPECT_EQ(services.prompter.InputPrompts(), (QStringList{"Enter target A/F ratio", "Enter WBO2 lag time (sec)"}));
            EXPECT_EQ(services.prompter.InputDefaults(), (QStringList{"12.5", "0.17"}));
            EXPECT_EQ(host.calls, QStringList{"SelectTab FuelMap"});
            EXPECT_EQ(services.prompter.Texts().size(), 1) << "the report (empty when the lag runs past the log's end)";
        }
    }
}

TEST_F(DataLogAutotuneTest, CancelEndsItAndAnAnswerThatIsNoNumberKeepsTheLastOne) {
    const int32_t slot = Run({{0.0, RpmAt(2), 4, "14.70"}, {0.1, RpmAt(3), 4, "15.00"}, {0.2, RpmAt(3), 4, "15.00"}});
    const QByteArray image = Module1_FuelEPROM->GetImage();
    // Cancel at either question: no message, nothing changed.
    services.prompter.QueueInput(std::nullopt);
    DataLogAutotune_Run(slot);
    services.prompter.QueueInput(QString("12.5"));
    services.prompter.QueueInput(std::nullopt);
    DataLogAutotune_Run(slot);
    EXPECT_TRUE(services.prompter.Texts().isEmpty());
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_EQ(Module1_FuelEPROM->GetImage(), image);

    // The first answer that is no number finds the target of program start, 0.
    DataLogAutotune_Reset();
    services.prompter.QueueInput(QString("abc"));
    DataLogAutotune_Run(slot);
    EXPECT_EQ(services.prompter.Texts().last(), QStringLiteral("Invalid target A/F ratio!"));
    // After a run the last numbers stay: answers that are no numbers run with them.
    services.prompter.QueueInput(QString("13.5"));
    services.prompter.QueueInput(QString("0.1"));
    DataLogAutotune_Run(slot);
    services.prompter.QueueInput(QString(""));
    services.prompter.QueueInput(QString("x"));
    DataLogAutotune_Run(slot);
    EXPECT_FLOAT_EQ(DataLogAutotune_TargetAFR(), 13.5F);
    EXPECT_FLOAT_EQ(DataLogAutotune_LagTime(), 0.1F);
    // A rejected number is kept, and rejected again.
    services.prompter.QueueInput(QString("25"));
    DataLogAutotune_Run(slot);
    services.prompter.QueueInput(QString("-"));
    DataLogAutotune_Run(slot);
    EXPECT_EQ(services.prompter.Texts().mid(services.prompter.Texts().size() - 2),
              (QStringList{"Invalid target A/F ratio!", "Invalid target A/F ratio!"}));
}

TEST_F(DataLogAutotuneTest, OnlyTheLH23BaseMapsAreTuned) {
    const int32_t slot = Run({{0.0, RpmAt(2), 4, "14.70"}, {0.1, RpmAt(3), 4, "15.00"}});
    for (const char* entry : {"WOT enrichment map (cat)", "Base fuel map"}) {
        services.prompter.Clear();
        site.entry = QString::fromLatin1(entry);
        DataLogAutotune_Run(slot);
        EXPECT_EQ(services.prompter.Texts(), QStringList{"Only the base fuel maps can be auto-tuned."}) << entry;
        EXPECT_TRUE(services.prompter.InputPrompts().isEmpty());
    }
    EXPECT_TRUE(DataLogAutotune_IsBaseMap(QStringLiteral("Base fuel map ")));
    EXPECT_FALSE(DataLogAutotune_IsBaseMap(QStringLiteral("Base fuel map  ")));
}

TEST_F(DataLogAutotuneTest, AFallingLogShowsAnEmptyReport) {
    const int32_t slot = Run({{0.0, RpmAt(5), 4, "15.00"}, {0.1, RpmAt(4), 4, "15.00"}, {0.2, RpmAt(3), 4, "15.00"}});
    services.prompter.QueueInput(QString("12.5"));
    services.prompter.QueueInput(QString("0.17"));
    DataLogAutotune_Run(slot);
    EXPECT_EQ(services.prompter.Texts(), QStringList{QString()});
}

// The run is one edit of the map: its corrections are read back from the
// running PEM once, at its end, in one read, and one the PEM did not keep is
// written again.
TEST_F(DataLogAutotuneTest, TheRunsCorrectionsAreReadBackOnceAtItsEnd) {
    RunOnPEM();
    const int32_t slot = Run({{0.0, RpmAt(1), 4, "14.70"}, {0.1, RpmAt(2), 4, "15.00"}, {0.2, RpmAt(3), 4, "15.00"},
                              {0.3, RpmAt(4), 4, "15.00"}, {0.4, RpmAt(4), 4, "15.00"}});
    const QByteArray before = Module1_FuelEPROM->GetImage();
    RunningPemWrites_InjectFault(box, {2, BoxFault::NotStored});
    box.ClearJournal();
    services.prompter.QueueInput(QString("12.5"));
    services.prompter.QueueInput(QString("0"));
    DataLogAutotune_Run(slot);
    EPROM_static_SetLiveUpdate(false);
    ASSERT_EQ(services.prompter.Texts().size(), 1) << "the report alone";
    EXPECT_EQ(services.prompter.Texts().first().count(QStringLiteral("\r\n")), 3) << "every correction made";
    EXPECT_NE(Module1_FuelEPROM->GetImage(), before);
    EXPECT_TRUE(PEMFollowsImage());
    EXPECT_FALSE(Module1_FuelEPROM->PEMHoldsPartialChange());
    const QByteArray read(1, static_cast<char>(BOX_CMD_READ_RUNNING_PEM));
    const QByteArray write(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM));
    EXPECT_EQ(box.CountRequests(read), 2) << "once at the end, and once more after the write again";
    EXPECT_EQ(box.CountRequests(write), 3 + 1);
}

TEST_F(DataLogAutotuneTest, CorrectionsTheRunningEcuMissesAreToldOnceAtTheEnd) {
    RecordingPEMPort port;
    port.SetResult(false);
    EPROM_static_SetLiveUpdate(true);
    const int32_t slot = Run({{0.0, RpmAt(1), 4, "14.70"}, {0.1, RpmAt(2), 4, "15.00"}, {0.2, RpmAt(3), 4, "15.00"},
                              {0.3, RpmAt(4), 4, "15.00"}, {0.4, RpmAt(4), 4, "15.00"}});
    services.prompter.QueueInput(QString("12.5"));
    services.prompter.QueueInput(QString("0"));
    DataLogAutotune_Run(slot);
    EPROM_static_SetLiveUpdate(false);
    ASSERT_EQ(services.prompter.Texts().size(), 2);
    EXPECT_EQ(services.prompter.Texts().first().count(QStringLiteral("\r\n")), 3) << "every correction made";
    EXPECT_EQ(services.prompter.Texts().last(), QString::fromLatin1(TABLEEDITOR_MSG_ECU_WRITE_FAILED));
    // One write a cell, then, read back once at the end of the run, each
    // cell's byte twice more.
    ASSERT_GE(port.Writes().size(), 3u);
    std::map<int32_t, int> writes;
    for (const PEMWrite& w : port.Writes())
        for (qsizetype i = 0; i < w.bytes.size(); ++i) ++writes[w.address + static_cast<int32_t>(i)];
    EXPECT_EQ(writes.size(), 3u);
    for (const auto& [address, times] : writes) EXPECT_EQ(times, CODECHANGE_ATTEMPTS) << address;
}

}  // namespace
