/*
 * Keeps the pages, their pictures and the strip in step through two numberings: slots 1 to 15 lead
 * to forms_ and pictures_, while strip positions from 0 index strip_, which maps a position back
 * to its slot. A mode change runs from GUI_UpdateTabs through the tab set and the strip rebuild to
 * SelectTab and the page switch. Pages have to be created before a mode is applied for one to
 * open, since the switch passes over slots without a page or picture.
 */
#include "shell/tab_strip_host.h"

#include "shell/eprom_status_page.h"
#include "shell/shell_hooks.h"

#include <QSignalBlocker>
#include <QTabBar>
#include <QVariant>
#include <QWidget>

TabStripHost::TabStripHost(QTabBar* strip, QWidget* pageArea) : bar_(strip), pageArea_(pageArea) {
    if (bar_) connect(bar_, &QTabBar::currentChanged, this, &TabStripHost::onCurrentChanged);
}

TabStripHost::~TabStripHost() { GUI_DestroyTabForms(); }

void TabStripHost::SetModeInputs(std::function<bool()> hasCustomIdleController,
                                 std::function<bool()> experimentalFeatures) {
    hasCustomIdle_ = std::move(hasCustomIdleController);
    experimental_ = std::move(experimentalFeatures);
}

void TabStripHost::GUI_CreateTabForms(const TabPageFactory& factory) {
    // A repeated call is ignored until GUI_DestroyTabForms has cleared the flag, so existing pages
    // are not replaced.
    if (created_) return;
    created_ = true;
    for (int16_t index = 1; index <= TAB_COUNT; ++index) {
        std::unique_ptr<ITabForm> page = factory ? factory(index) : nullptr;
        if (!page) continue;
        QWidget* form = page->Form();
        QWidget* picture = form ? form->findChild<QWidget*>(QStringLiteral("picTab")) : nullptr;
        if (picture && pageArea_) {
            picture->setParent(pageArea_);  // hidden until its tab opens it
            picture->setEnabled(false);
            picture->setGeometry(pageRect());
            pictures_[slot(index)] = picture;
        }
        // Registered as a raw pointer before the move below; moving the unique_ptr leaves the page
        // object where it is, so the pointer stays valid.
        if (index == TAB_EPROM)
            if (auto* status = dynamic_cast<IEPROMStatusPage*>(page.get())) GUI_SetEPROMStatusPage(status);
        forms_[slot(index)] = std::move(page);
    }
}

void TabStripHost::GUI_DestroyTabForms() {
    if (!created_) return;
    for (int16_t index = 1; index <= TAB_COUNT; ++index) {
        std::unique_ptr<ITabForm>& page = forms_[slot(index)];
        QPointer<QWidget>& picture = pictures_[slot(index)];
        // Back under its form, the picture is deleted along with it by Qt's parent ownership; left
        // in the page area it would outlive its page.
        if (page && picture) {
            if (QWidget* form = page->Form()) picture->setParent(form);
        }
        picture = nullptr;
        // Withdrawn before the page is deleted, and just when the registered page is this one, so
        // another page's registration is kept.
        if (page && index == TAB_EPROM && GUI_EPROMStatusPage() == dynamic_cast<IEPROMStatusPage*>(page.get()))
            GUI_SetEPROMStatusPage(nullptr);
        page.reset();
    }
    current_ = 0;
    created_ = false;
}

void TabStripHost::GUI_ResizeTabPictures() {
    if (!pageArea_) return;
    for (const QPointer<QWidget>& picture : pictures_)
        if (picture) picture->setGeometry(pageRect());
}

QRect TabStripHost::pageRect() const {
    // Inside the area's frame, when it has one.
    if (!pageArea_) return {};
    // Margins wider than the area make the contents width negative: 4 pixels with 3 on both sides
    // gives -2, which is clamped to 0.
    const QRect r = pageArea_->contentsRect();
    return QRect(r.topLeft(), QSize(std::max(0, r.width()), std::max(0, r.height())));
}

void TabStripHost::GUI_ShowSelectedTab() {
    for (const QPointer<QWidget>& picture : pictures_)
        if (picture) picture->setVisible(false);
    if (current_ != 0) {
        ITabForm* open = forms_[slot(current_)].get();
        // Cleared before CloseTab, so code run by the closing page sees no open tab and a nested
        // switch cannot close it twice.
        current_ = 0;
        if (open) open->CloseTab();
    }
    for (const QPointer<QWidget>& picture : pictures_)
        if (picture) picture->setEnabled(false);

    const QString key = SelectedKey();
    if (key.isEmpty()) return;
    // The first page whose Tag is the selected tab's key (exact comparison).
    for (int16_t index = 1; index <= TAB_COUNT; ++index) {
        QWidget* picture = pictures_[slot(index)];
        ITabForm* page = forms_[slot(index)].get();
        if (!picture || !page || picture->property("Tag").toString() != key) continue;
        // The slot is current and the picture enabled by the time OpenTab runs, but the picture
        // stays hidden until afterwards, so changes made while opening happen out of sight.
        current_ = index;
        picture->setEnabled(true);
        Module1_TabOpening = true;
        page->OpenTab();
        Module1_TabOpening = false;
        picture->setGeometry(pageRect());
        picture->setVisible(true);
        return;
    }
}

void TabStripHost::GUI_UpdateTabs(const QString& mode) {
    const bool lh = mode == QLatin1String("LH");
    // The getters are called for LH alone, and an unset one counts as false; calling an empty
    // std::function would throw.
    const bool customIdle = lh && hasCustomIdle_ && hasCustomIdle_();
    const bool experimental = lh && experimental_ && experimental_();
    if (!tabSet_.ApplyMode(mode, customIdle, experimental)) return;
    GUI_RebuildTabStrip();
    if (const auto& tellDataLog = Shell_Hooks().DataLog_InitVariableList)
        tellDataLog(mode == QLatin1String("Init") ? QString() : mode);
}

void TabStripHost::GUI_RebuildTabStrip() {
    // Clearing the strip clears the selection: the open page closes.
    if (bar_) {
        const QSignalBlocker block(bar_);
        while (bar_->count() > 0) bar_->removeTab(0);
    }
    strip_.clear();
    selected_ = -1;
    GUI_ShowSelectedTab();

    for (int16_t index : tabSet_.StripIndices()) {
        strip_.push_back(index);
        if (bar_) {
            // QTabBar makes the first tab added to an empty bar current and signals it; unblocked,
            // that would open a page while strip_ is still being filled.
            const QSignalBlocker block(bar_);
            const int position = bar_->addTab(QString::fromLatin1(TabSet_Page(index).caption));
            bar_->setTabData(position, QString::fromLatin1(TabSet_Page(index).key));
        }
    }
    // The first tab added becomes the selected one, and its page opens.
    if (!strip_.empty()) SelectTab(0);
}

// Locking affects the bar alone: SelectTab and SelectNextTab do not look at locked_ and still
// switch pages.
void TabStripHost::GUI_LockTabStrip() {
    locked_ = true;
    if (!bar_) return;
    bar_->setEnabled(false);
    bar_->setVisible(false);
}

void TabStripHost::GUI_UnlockTabStrip() {
    locked_ = false;
    if (!bar_) return;
    bar_->setEnabled(true);
    bar_->setVisible(true);
}

void TabStripHost::SelectTab(int position) {
    // A position outside the strip means no selection, so with five tabs both 5 and -1 close the
    // open page.
    selected_ = position >= 0 && position < TabCount() ? position : -1;
    if (bar_ && selected_ >= 0) {
        const QSignalBlocker block(bar_);
        bar_->setCurrentIndex(selected_);
    }
    GUI_ShowSelectedTab();
}

void TabStripHost::SelectNextTab() {
    // Keeps the modulo below from dividing by zero. With five tabs, position 4 goes to (4 + 1) % 5
    // = 0.
    if (TabCount() == 0) return;
    SelectTab(selected_ < 0 ? 0 : (selected_ + 1) % TabCount());
}

QString TabStripHost::SelectedKey() const {
    if (selected_ < 0 || selected_ >= TabCount()) return {};
    return QString::fromLatin1(TabSet_Page(strip_[static_cast<size_t>(selected_)]).key);
}

QStringList TabStripHost::Captions() const {
    QStringList out;
    for (int16_t index : strip_) out << QString::fromLatin1(TabSet_Page(index).caption);
    return out;
}

QStringList TabStripHost::Keys() const {
    QStringList out;
    for (int16_t index : strip_) out << QString::fromLatin1(TabSet_Page(index).key);
    return out;
}

ITabForm* TabStripHost::Page(int16_t index) const {
    if (index < 1 || index > TAB_COUNT) return nullptr;
    return forms_[slot(index)].get();
}

QWidget* TabStripHost::Picture(int16_t index) const {
    if (index < 1 || index > TAB_COUNT) return nullptr;
    return pictures_[slot(index)];
}

void TabStripHost::onCurrentChanged(int position) {
    // Only the user's changes arrive here; the program's run with signals blocked.
    selected_ = position;
    GUI_ShowSelectedTab();
}
