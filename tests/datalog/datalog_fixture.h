#pragma once
// Every data-logging test starts and ends with the module at its program
// start state and the fakes installed.

#include "datalog/datalog_catalogue.h"
#include "datalog/datalog_runs.h"
#include "datalog/datalog_settings.h"
#include "datalog/datalog_state.h"
#include "shared/tab_host.h"
#include "support/fakes.h"

#include <QStringList>
#include <gtest/gtest.h>

class DataLogTest : public ::testing::Test {
protected:
    DataLogTest() {
        DataLog_ResetState();
        Module1_TabOpening = false;
    }
    ~DataLogTest() override {
        DataLog_ResetState();
        Module1_TabOpening = false;
    }

    // The captions of the run tabs, in strip order.
    static QStringList Captions() {
        QStringList out;
        for (int32_t t = 0; t < DataLog_Runs().TabCount(); ++t) out << DataLog_Runs().Caption(t);
        return out;
    }
    // A new run holding a header and rows of cells given as texts
    // ("." as the decimal separator).
    static int32_t RunWith(const QStringList& header, const std::vector<QStringList>& rows) {
        int32_t tab = -1, slot = -1;
        EXPECT_TRUE(DataLog_NewRun(tab, slot));
        LogRunModel& m = *DataLog_Runs().Model(slot);
        m.SetHeader(header);
        for (const QStringList& cells : rows) {
            const int32_t r = m.BeginRow();
            for (int c = 0; c < cells.size(); ++c) m.Table().SetText(r, c, cells.at(c), u'.');
        }
        m.CommitRows();
        return slot;
    }

    FakeServices services;
};
