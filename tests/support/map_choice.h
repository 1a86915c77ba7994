#pragma once
// The user chooses a map of a map page's list with the keyboard (the map
// page tests and the program's tests share it).

#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

// The list's first entry, then down to the one wanted (each step a choice
// of its own, as in the program).
inline void MapTab_ChooseByKeys(QComboBox& list, const char* entry) {
    list.setFocus();
    if (list.currentIndex() == 0) QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Home);
    while (list.currentText() != QLatin1String(entry) && list.currentIndex() < list.count() - 1)
        QTest::keyClick(&list, Qt::Key_Down);
    ASSERT_EQ(list.currentText(), QLatin1String(entry));
}
