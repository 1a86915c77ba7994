#pragma once
// The data-logging page where the tab host puts it, shown and made the
// active window, so that focus events come whatever else shows on the
// display meanwhile.

#include "datalog/frm_tab_datalog.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

inline std::unique_ptr<frmTabDataLog> DataLog_ShownPage() {
    auto page = std::make_unique<frmTabDataLog>();
    page->resize(1000, 640);
    page->picTab->setGeometry(0, 0, 1000, 640);
    page->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    page->activateWindow();
    QApplication::setActiveWindow(page.get());
    return page;
}
