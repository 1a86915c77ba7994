/*
 * Finds the visible progress window by object name and returns its label's text, which the engine
 * script polls at each step.
 */
#include "demo_screen.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

QString DemoScreen_ProgramAsks() {
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        // Qt lists hidden top-level widgets too, so a hidden progress window's old caption must
        // not count as a request.
        if (!window->isVisible() || window->objectName() != QLatin1String("frmProgressIndicator")) continue;
        if (const auto* caption = window->findChild<QLabel*>(QStringLiteral("lblLabel"))) return caption->text();
    }
    return QString();
}
