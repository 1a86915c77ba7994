#pragma once
// The "Idle control" page on the simulated box: the built-in image with the
// enhanced controller (its version byte and any bytes a test needs set) as
// the fuel image and in the fuel PEM, an idling engine that answers the
// fixed idle valve, and the page opened as the tab host opens it.

#include "image/eprom.h"
#include "parameters/custom_idle_parameters.h"
#include "parameters/frm_tab_custom_idle_lh23.h"
#include "parameters_tab_fixture.h"
#include "shared/misc_resources.h"
#include "support/idle_engine.h"

#include <QByteArray>
#include <QLabel>
#include <QLineEdit>
#include <functional>
#include <memory>

// The built-in enhanced image ("QVL_D-ISV") with its version byte set and
// `change` made to its bytes.
inline std::shared_ptr<EPROM> CustomIdle_Image(int version, const std::function<void(QByteArray&)>& change = {}) {
    QByteArray bytes = Misc_LoadBaseImage(QStringLiteral("QVL_D-ISV"));
    bytes[0x175B] = static_cast<char>(version);  // the controller's version byte
    if (change) change(bytes);
    auto image = std::make_shared<EPROM>();
    image->LoadFromArray(bytes);
    return image;
}

// Puts bytes into an image's bytes from `at` on.
inline void CustomIdle_Put(QByteArray& bytes, int32_t at, std::initializer_list<int> values) {
    for (int v : values) bytes[at++] = static_cast<char>(v);
}

class CustomIdleTab : public ParametersTabTest {
protected:
    explicit CustomIdleTab(int version = 7, const std::function<void(QByteArray&)>& change = {}) {
        Use(CustomIdle_Image(version, change));
        page = std::make_unique<frmTabCustomIdleLH23>();
        page->show();
    }
    ~CustomIdleTab() override {
        if (page) page->CloseTab();
        page.reset();
    }

    void OpenPage() { Open(*page); }
    void OpenEditable() {
        OpenPage();
        box.ClearJournal();
        services.prompter.Clear();
    }
    void Tick() { page->tmrMonitor_Timer(); }
    template <class W = QWidget>
    W* Control(const QString& name) const {
        auto* w = page->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QString Text(const QString& name) const;
    bool Shown(const QString& name) const { return Control(name)->isVisible(); }

    std::unique_ptr<frmTabCustomIdleLH23> page;
};

inline QString CustomIdleTab::Text(const QString& name) const {
    if (auto* edit = page->findChild<QLineEdit*>(name)) return edit->text();
    if (auto* label = page->findChild<QLabel*>(name)) return label->text();
    if (auto* button = page->findChild<QAbstractButton*>(name)) return button->text();
    ADD_FAILURE() << "no text control " << name.toStdString();
    return {};
}
