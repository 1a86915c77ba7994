/*
 * Paints the logo on a square transparent pixmap from back to front: panel, dial ticks, needle and
 * hub, then a small chip over the dial. Lengths are fractions of side, so the picture keeps its
 * proportions at any size. Angles run anticlockwise from three o'clock, and the sine is negated
 * because y grows downwards.
 */
#include "shell/shell_artwork.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

QPixmap Shell_LogoPixmap(int side) {
    const qreal dpr = 2.0;  // drawn at twice the size so it stays sharp on dense screens
    // A side of 100 allocates 200 by 200 pixels; with the ratio set before painting starts, the
    // drawing coordinates still run from 0 to 100.
    QPixmap pixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);

    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, side, side);

    // Panel.
    QLinearGradient panel(r.topLeft(), r.bottomRight());
    panel.setColorAt(0, QColor(28, 44, 72));
    panel.setColorAt(1, QColor(12, 20, 36));
    p.setPen(Qt::NoPen);
    p.setBrush(panel);
    p.drawRoundedRect(r, side * 0.12, side * 0.12);

    // Dial: an arc of 270 degrees with ticks, the last quarter in red.
    const QPointF c = r.center() + QPointF(0, side * 0.04);
    const qreal radius = side * 0.36;
    const qreal startDeg = 225, spanDeg = -270;
    for (int i = 0; i <= 27; ++i) {
        // The ticks are 10 degrees apart, from 225 (lower left) over the top to -45 (lower right).
        // Every third one is longer and thicker, and red begins at tick 21, at 15 degrees.
        const qreal deg = startDeg + spanDeg * i / 27.0;
        const qreal a = qDegreesToRadians(deg);
        const bool major = i % 3 == 0;
        const qreal inner = radius * (major ? 0.80 : 0.88);
        const QPointF dir(qCos(a), -qSin(a));
        QColor tick = i >= 21 ? QColor(230, 70, 60) : QColor(225, 232, 240);
        p.setPen(QPen(tick, side * (major ? 0.022 : 0.012), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + dir * inner, c + dir * radius);
    }

    // Needle at about two thirds.
    const qreal needleDeg = startDeg + spanDeg * 0.68;
    const qreal na = qDegreesToRadians(needleDeg);
    const QPointF ndir(qCos(na), -qSin(na));
    p.setPen(QPen(QColor(255, 140, 40), side * 0.03, Qt::SolidLine, Qt::RoundCap));
    // The line starts slightly behind the centre, giving the needle a short tail; the hub is drawn
    // afterwards to cover the pivot.
    p.drawLine(c - ndir * radius * 0.12, c + ndir * radius * 0.78);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(225, 232, 240));
    p.drawEllipse(c, side * 0.045, side * 0.045);

    // A chip outline at the bottom of the dial.
    const QRectF chip(c.x() - side * 0.13, c.y() + radius * 0.42, side * 0.26, side * 0.12);
    p.setBrush(QColor(50, 62, 84));
    p.setPen(QPen(QColor(225, 232, 240), side * 0.008));
    p.drawRoundedRect(chip, side * 0.01, side * 0.01);
    p.setPen(QPen(QColor(190, 198, 210), side * 0.012));
    for (int i = 0; i < 6; ++i) {
        // Each pin sits in the middle of one sixth of the chip's width: for a side of 100 the chip
        // is 26 wide, and the first pin is about 2.17 from its left edge.
        const qreal x = chip.left() + chip.width() * (i + 0.5) / 6.0;
        p.drawLine(QPointF(x, chip.top()), QPointF(x, chip.top() - side * 0.025));
        p.drawLine(QPointF(x, chip.bottom()), QPointF(x, chip.bottom() + side * 0.025));
    }
    return pixmap;
}
