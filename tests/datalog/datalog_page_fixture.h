#pragma once
// The data-logging page as the tab host shows it, for tests that work it.

#include "datalog/frm_tab_datalog.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

// Shown at the size and place the tab host gives it, and the active window
// (for focus events), whatever else shows on the display meanwhile.
inline void ShowHostedPage(frmTabDataLog& page) {
    page.resize(1000, 640);
    page.picTab->setGeometry(0, 0, 1000, 640);
    page.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.activateWindow();
    QApplication::setActiveWindow(&page);
}
