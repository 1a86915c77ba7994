#pragma once
// The tab host: the fifteen page forms, their "picTab" containers moved into
// the main window below the tab strip, and the switch between them.
//
// The host owns which tab is selected. Every change of the selection, made by
// the user or by the program (selecting a tab, deselecting, rebuilding the
// strip), leads to the same switch, GUI_ShowSelectedTab: hide every page,
// close the open one, then open the selected tab's page with
// Module1_TabOpening set and show it. The QTabBar only mirrors the host's
// state; changes the program makes to it run with its signals blocked, and
// the user's changes come back through its currentChanged signal.

#include "shared/tab_host.h"
#include "shell/tab_set.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

class QTabBar;
class QWidget;

// Creates the page of a slot (1..15). The program's pages come from
// GUI_NewTabForm (tab_pages.h); tests hand in their own.
using TabPageFactory = std::function<std::unique_ptr<ITabForm>(int16_t index)>;

class TabStripHost : public QObject {
    Q_OBJECT
public:
    // strip: the main window's tab strip; pageArea: where the pages sit.
    TabStripHost(QTabBar* strip, QWidget* pageArea);
    ~TabStripHost() override;

    // Reads the enhanced-idle-controller flag and the experimental-features
    // switch when the LH tab set is switched on.
    void SetModeInputs(std::function<bool()> hasCustomIdleController, std::function<bool()> experimentalFeatures);

    // Creates the fifteen pages and moves each page's "picTab" into the page
    // area. A slot whose factory gives no page, or whose form has no "picTab",
    // stays empty.
    void GUI_CreateTabForms(const TabPageFactory& factory);
    // Hands every "picTab" back to its form and deletes the forms.
    void GUI_DestroyTabForms();
    // Fits every page to the page area.
    void GUI_ResizeTabPictures();
    // The tab switch.
    void GUI_ShowSelectedTab();
    // Applies a tab-set mode, rebuilds the strip and tells the data logger;
    // any other text changes nothing.
    void GUI_UpdateTabs(const QString& mode);
    // Fills the strip from the enabled pages; afterwards the first tab is
    // selected and its page open.
    void GUI_RebuildTabStrip();
    // The strip hidden and disabled (the open page stays open), and back.
    void GUI_LockTabStrip();
    void GUI_UnlockTabStrip();
    bool Locked() const { return locked_; }

    // Selects the tab at a strip position as a click would (-1 deselects);
    // selecting the selected tab again reopens its page.
    void SelectTab(int position);
    // Selects the tab after the selected one, the first after the last.
    void SelectNextTab();
    int SelectedPosition() const { return selected_; }
    QString SelectedKey() const;

    // The open page's slot; 0 when none is open.
    int16_t GUI_CurrentTab() const { return current_; }
    int TabCount() const { return static_cast<int>(strip_.size()); }
    QStringList Captions() const;
    QStringList Keys() const;
    ITabForm* Page(int16_t index) const;
    QWidget* Picture(int16_t index) const;
    bool HasPages() const { return created_; }

private:
    void onCurrentChanged(int position);
    size_t slot(int16_t index) const { return static_cast<size_t>(index - 1); }
    QRect pageRect() const;

    QPointer<QTabBar> bar_;
    QPointer<QWidget> pageArea_;
    TabSet tabSet_;
    std::vector<int16_t> strip_;  // page slot of each strip position
    int selected_ = -1;
    int16_t current_ = 0;
    bool created_ = false;
    bool locked_ = false;
    std::array<std::unique_ptr<ITabForm>, TAB_COUNT> forms_;
    std::array<QPointer<QWidget>, TAB_COUNT> pictures_;
    std::function<bool()> hasCustomIdle_;
    std::function<bool()> experimental_;
};
