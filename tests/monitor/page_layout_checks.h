#pragma once
// What a monitor page on the screen must hold at any window size: every
// caption, value and button text whole inside its widget (a shortened frame
// caption keeps the whole text in its tooltip), no frame over another, and
// no frame wider than the scroll area's view, so nothing needs scrolling
// sideways.

#include "device/aux_inputs.h"
#include "monitor/ign_monitor.h"
#include "support/layout_checks.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWidget>
#include <array>
#include <utility>
#include <functional>
#include <gtest/gtest.h>

// `wholeCaption(frame)` gives the whole caption a shortened frame caption
// stands for ("" for frames that are never shortened).
template <class WholeCaption>
void PageLayout_ExpectReadable(QWidget* picTab, WholeCaption wholeCaption) {
    Layout_ExpectTextsWhole(picTab);
    Layout_ExpectFramesApart(picTab);
    for (const QGroupBox* frame : picTab->findChildren<QGroupBox*>()) {
        if (!frame->isVisible()) continue;
        SCOPED_TRACE(Layout_Name(frame).toStdString() + ": " + frame->title().toStdString());
        const QString whole = wholeCaption(frame);
        if (frame->title() != whole && !whole.isEmpty()) {
            EXPECT_EQ(frame->toolTip(), whole);
        }
    }
    for (const QScrollArea* scroll : picTab->findChildren<QScrollArea*>()) {
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << "the page does not fit sideways";
    }
}

// A monitor page (`form` with its `picTab` and aux frames) placed by the tab
// host in the page area of the main window at every size of
// Layout_WindowSizes, every aux input on, first with short names and then
// with long ones;
// `open` and `close` open and close the page. Every text whole, nothing over
// anything, nothing to scroll, and the long names move no frame.
inline void PageLayout_ExpectReadableWithAnyAuxNames(QWidget* form, QWidget* picTab,
                                                     const std::array<QGroupBox*, MONITOR_AUX_INPUTS>& aux,
                                                     const std::function<void()>& open,
                                                     const std::function<void()>& close) {
    const auto names = [](bool longNames) {
        const QString shortNames[] = {QStringLiteral("TPS"), QStringLiteral("Fuel"), QStringLiteral("Oil"),
                                      QStringLiteral("EGT")};
        const QString longOnes[] = {QStringLiteral("Throttle"), QStringLiteral("Fuel pressure"),
                                    QStringLiteral("A very long aux input name"), QStringLiteral("Oil temperature")};
        for (int16_t input = 1; input <= MONITOR_AUX_INPUTS; ++input) {
            AuxInputs_SetEnabled(input, true);
            AuxInputs_SetName(input, (longNames ? longOnes : shortNames)[input - 1]);
        }
    };
    const auto wholeCaption = [&aux](const QGroupBox* frame) {
        for (int16_t input = 1; input <= MONITOR_AUX_INPUTS; ++input) {
            if (frame == aux[static_cast<size_t>(input - 1)]) return AuxInputs_GetCaption(input);
        }
        return QString();
    };
    const auto frames = [picTab] {
        QList<QRect> places;
        for (const QGroupBox* f : picTab->findChildren<QGroupBox*>()) places << f->geometry();
        return places;
    };
    QMap<std::pair<int, int>, QList<QRect>> shortPlaces;  // by the page's size
    for (const bool longNames : {false, true}) {
        SCOPED_TRACE(longNames ? "long names" : "short names");
        names(longNames);
        Layout_AtWindowSizes(form, picTab, open, close, [&](QSize size) {
            PageLayout_ExpectReadable(picTab, wholeCaption);
            const std::pair<int, int> key(size.width(), size.height());
            if (longNames)
                EXPECT_EQ(frames(), shortPlaces.value(key));
            else
                shortPlaces.insert(key, frames());
        });
    }
}
