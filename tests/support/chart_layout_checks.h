#pragma once
// What a chart on the screen must hold: every text it draws (tick labels,
// axis titles) whole inside the chart's view, and each axis title shown as a
// whole, over as many lines as its axis's length needs, never shortened.

#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QList>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// The shown texts of a chart view: its scene's text items.
inline QList<const QGraphicsTextItem*> Layout_ChartTexts(const QChartView* view) {
    QList<const QGraphicsTextItem*> texts;
    for (const QGraphicsItem* item : view->scene()->items()) {
        const auto* text = qgraphicsitem_cast<const QGraphicsTextItem*>(item);
        if (text && text->isVisible() && !text->toPlainText().trimmed().isEmpty()) texts << text;
    }
    return texts;
}

// Every text the chart of `view` shows lies inside the view, and none is
// shortened; `titles` (plain text) are each shown whole in one text, their
// words perhaps on several lines.
inline void Layout_ExpectChartTextsWhole(const QChartView* view, const QStringList& titles) {
    const QRectF shown = view->mapToScene(view->viewport()->rect()).boundingRect();
    const QList<const QGraphicsTextItem*> texts = Layout_ChartTexts(view);
    QStringList seen;
    for (const QGraphicsTextItem* text : texts) {
        const QString plain = text->toPlainText().simplified();
        seen << plain;
        SCOPED_TRACE(plain.toStdString());
        const QRectF place = text->sceneBoundingRect();
        EXPECT_TRUE(shown.adjusted(-0.5, -0.5, 0.5, 0.5).contains(place))
            << "drawn at " << place.x() << "," << place.y() << " " << place.width() << "x" << place.height()
            << " in a view of " << shown.width() << "x" << shown.height();
        EXPECT_FALSE(plain.endsWith(QLatin1String("...")) || plain.endsWith(u'\u2026')) << "shortened";
    }
    for (const QString& title : titles) {
        if (title.isEmpty()) continue;
        EXPECT_TRUE(seen.contains(title.simplified()))
            << "\"" << title.toStdString() << "\" is not shown whole; the chart shows \""
            << seen.join(QLatin1String("\", \"")).toStdString() << "\"";
    }
}
