#pragma once
// Stand-in pages for the slots whose pages are not part of the program yet:
// each is a form with its "picTab" (Tag = the slot's key) showing the page's
// caption, and does nothing when opened or closed.

#include "shared/tab_host.h"

#include <QWidget>
#include <cstdint>

class QLabel;

class PlaceholderTabPage : public QWidget, public ITabForm {
public:
    explicit PlaceholderTabPage(int16_t index);
    void OpenTab() override {}
    void CloseTab() override {}
    QWidget* Form() override { return this; }

    QWidget* picTab = nullptr;
    QLabel* lblCaption = nullptr;
};
