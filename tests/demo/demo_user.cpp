#include "demo_user.h"

#include "datalog/frm_autotune.h"
#include "datalog/frm_tab_datalog.h"
#include "maps/frm_tab_fuel_map.h"
#include "shell/frm_main.h"
#include "shell/tab_pages.h"
#include "shell/tab_strip_host.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

namespace {

// The engine script switches the ignition on 3 s into its loop; the watcher
// wants it on for half a second before a recording may start.
constexpr int RECORD_AT_MS = 4500;

frmMain* mainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = dynamic_cast<frmMain*>(w)) return m;
    return nullptr;
}

// Reads both images from the PEMs and opens the tab of `key`; its page.
template <class Page>
Page* readPemsAndOpen(const char* key, int16_t slot) {
    frmMain* main = mainWindow();
    if (!main) return nullptr;
    main->mnuFileDownload->trigger();
    const int position = static_cast<int>(main->GUI().Keys().indexOf(QString::fromLatin1(key)));
    if (position < 0) return nullptr;
    main->GUI().SelectTab(position);
    return dynamic_cast<Page*>(main->GUI().Page(slot));
}

}  // namespace

DemoUser::DemoUser(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--record")) {
            record_ = true;
        } else if (arguments.at(i) == QLatin1String("--autotune")) {
            autotune_ = true;
        } else if (arguments.at(i) == QLatin1String("--shot") && i + 2 < arguments.size()) {
            shotFile_ = arguments.at(i + 1);
            shotSeconds_ = arguments.at(i + 2).toDouble();
            i += 2;
        }
    }
}

void DemoUser::Start() {
    if (record_) QTimer::singleShot(RECORD_AT_MS, this, [this] { record(); });
    if (autotune_) QTimer::singleShot(RECORD_AT_MS, this, [this] { autotune(); });
    if (!shotFile_.isEmpty()) QTimer::singleShot(static_cast<int>(shotSeconds_ * 1000), this, [this] { shoot(); });
}

void DemoUser::record() {
    auto* page = readPemsAndOpen<frmTabDataLog>("DataLogging", TAB_DATALOG);
    if (!page) return;
    // RPM, MAF signal, A/F ratio, pulse width, coolant, throttle; EZK RPM,
    // advance, knock count; the two aux inputs the demo car feeds.
    for (const int box : {0, 1, 5, 6, 8, 10, 29, 30, 32, 47, 48}) {
        QCheckBox* b = page->chkDataLog[static_cast<size_t>(box)];
        if (b->isVisible() && b->isEnabled() && !b->isChecked()) b->click();
    }
    page->cmdDataLogStartStop->click();
}

void DemoUser::autotune() {
    auto* page = readPemsAndOpen<frmTabFuelMap>("FuelMap", TAB_FUEL_MAP);
    if (!page) return;
    const int cat = page->MapSel->findText(QStringLiteral("Base fuel map (cat)"));
    if (cat >= 0 && page->MapSel->currentIndex() != cat) {
        page->MapSel->setCurrentIndex(cat);
        page->MapSel_Click();
    }
    startAutotune(50);
}

void DemoUser::startAutotune(int attemptsLeft) {
    frmMain* main = mainWindow();
    auto* page = main ? dynamic_cast<frmTabFuelMap*>(main->GUI().Page(TAB_FUEL_MAP)) : nullptr;
    if (!page) return;
    // The button takes clicks half a second after the ignition came on.
    if (!page->cmdAutotune->isEnabled()) {
        if (attemptsLeft > 0) QTimer::singleShot(200, this, [this, attemptsLeft] { startAutotune(attemptsLeft - 1); });
        return;
    }
    page->cmdAutotune->click();
    if (frmAutotune* window = Autotune_Window()) window->cmdStartStop->click();
}

void DemoUser::shoot() {
    const auto save = [](QWidget* window, const QString& file) {
        const bool saved = window->grab().save(file);
        std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(file));
    };
    if (frmMain* main = mainWindow()) save(main, shotFile_);
    if (frmAutotune* window = Autotune_Window()) {
        const QFileInfo file(shotFile_);
        save(window, file.path() + u'/' + file.completeBaseName() + QStringLiteral("-autotune.") + file.suffix());
    }
    QApplication::exit(0);
}
