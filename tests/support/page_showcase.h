#pragma once
// Saving a tab page as a picture at the size it gets in a main window of
// 1024 x 768, for looking at it as its user would (the showcase programs).

#include "shared/tab_host.h"

#include <QApplication>
#include <QPixmap>
#include <QStringList>
#include <QWidget>
#include <functional>

// The page area of a 1024 x 768 main window: below the menu bar and the tab
// strip; or the width and height at args[first] and args[first + 1].
inline QSize Showcase_PageSize(const QStringList& args, int first) {
    if (args.size() > first + 1) return {args.at(first).toInt(), args.at(first + 1).toInt()};
    return {1016, 660};
}

// Opens the page as the tab host does, its picTab on its own at `size`, runs
// `afterOpening` (the user's first clicks), lets the layouts settle, saves
// the picture and closes the page. False when the picture was not saved.
inline bool Showcase_SavePage(ITabForm& tab, QWidget* picTab, const QString& path, QSize size,
                              const std::function<void()>& afterOpening = {}) {
    QWidget* form = tab.Form();
    picTab->setParent(nullptr);
    picTab->resize(size);
    picTab->show();
    Module1_TabOpening = true;
    tab.OpenTab();
    Module1_TabOpening = false;
    if (afterOpening) afterOpening();
    // Layouts settle over a few rounds of posted events (rows shown and hidden by the loaders).
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    const bool saved = picTab->grab().save(path);
    tab.CloseTab();
    picTab->setParent(form);
    return saved;
}
