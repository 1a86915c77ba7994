/*
 * Leads the user through a short series of choices and turns them into the name of a base image.
 * Form_Load presets the choices from the settings and builds the first page; each Next or Back
 * goes through MovePage, whose page readers store the selected button and, for Next, pick the
 * following page. ShowPage then rebuilds the prompt, buttons and selection from the stored choice.
 * When a reader sets NEWEPROM_PAGE_DONE, Finish derives the name, saves the choices and closes the
 * wizard. Form_Load has to run first, because page_ starts as done and Next does nothing in that
 * state.
 */
#include "image/new_eprom_wizard.h"

#include "shared/services.h"

namespace {

const QString SECTION = QStringLiteral("EPROM");
const QString KEY_DEFAULT = QStringLiteral("NewDefault");
const QString KEY_AIR_METERING = QStringLiteral("NewDefaultRangeMAF");
const QString KEY_FUEL_BASELINE = QStringLiteral("NewDefaultTPSMap");

// The standard-MAF EZK images by ignition baseline 1..3.
const QString EZK_BY_BASELINE[] = {QStringLiteral("EZK_D-S4"), QStringLiteral("EZK_D-GT"), QStringLiteral("EZK_D-GTS")};

// Baseline 0, no choice made yet, gives an empty string instead of reading before the array; 2
// gives "EZK_D-GT".
QString EZKStandardName(int32_t ignitionBaseline) {
    if (ignitionBaseline < 1 || ignitionBaseline > 3) return QString();
    return EZK_BY_BASELINE[ignitionBaseline - 1];
}

// The "NewDefault" value of a finished run: the ECU and, for EZK, the image
// family; the air metering is kept apart.
QString DefaultFor(int32_t ecu, int32_t airMeteringType, int32_t ignitionBaseline) {
    if (ecu == NEWEPROM_ECU_LH23) return QStringLiteral("QVL_D");
    if (ecu != NEWEPROM_ECU_EZK) return QString();
    // This name and the MAP one below carry no ignition baseline, so a later Form_Load restores
    // only the ECU from them.
    if (airMeteringType == NEWEPROM_AIR_ALPHA_N) return QStringLiteral("EZK_D-TPS-GT");
    if (airMeteringType == NEWEPROM_AIR_MAP) return QStringLiteral("EZK_D-MAP");
    return EZKStandardName(ignitionBaseline);
}

// Form_Load translates these texts back into the NEWEPROM_AIR_* values, so a change here needs the
// same change there.
QString AirMeteringSettingFor(int32_t airMeteringType) {
    switch (airMeteringType) {
    case NEWEPROM_AIR_RANGEMAF: return QStringLiteral("1");
    case NEWEPROM_AIR_ALPHA_N: return QStringLiteral("TPS");
    case NEWEPROM_AIR_MAP: return QStringLiteral("MAP");
    default: return QStringLiteral("0");
    }
}

}  // namespace

// The fuel baseline counts only for LH 2.3 with Alpha-N, the ignition baseline only for EZK with a
// standard MAF or RangeMAF; elsewhere they may hold anything. EZK, RangeMAF and ignition baseline
// 3 give "EZK_D-GTS-RANGEMAF".
QString NewEPROMWizard::ResourceNameFor(int32_t ecu, int32_t airMeteringType, int32_t fuelBaseline,
                                        int32_t ignitionBaseline) {
    if (ecu == NEWEPROM_ECU_LH23) {
        switch (airMeteringType) {
        case NEWEPROM_AIR_MAF: return QStringLiteral("QVL_D");
        case NEWEPROM_AIR_RANGEMAF: return QStringLiteral("QVL_D-RANGEMAF");
        case NEWEPROM_AIR_ALPHA_N:
            if (fuelBaseline == NEWEPROM_FUEL_STOCK_INTAKE) return QStringLiteral("QVL_D-TPS-GT");
            if (fuelBaseline == NEWEPROM_FUEL_ITB) return QStringLiteral("QVL_D-TPS-ITB");
            return QString();
        case NEWEPROM_AIR_MAP: return QStringLiteral("QVL_D-MAP");
        default: return QString();
        }
    }
    if (ecu == NEWEPROM_ECU_EZK) {
        const QString standard = EZKStandardName(ignitionBaseline);
        switch (airMeteringType) {
        case NEWEPROM_AIR_MAF: return standard;
        // Without the check a missing baseline would give the bare suffix, which callers could not
        // tell from a real name by testing for empty.
        case NEWEPROM_AIR_RANGEMAF: return standard.isEmpty() ? QString() : standard + QStringLiteral("-RANGEMAF");
        case NEWEPROM_AIR_ALPHA_N: return QStringLiteral("EZK_D-TPS-GT");
        case NEWEPROM_AIR_MAP: return QStringLiteral("EZK_D-MAP");
        default: return QString();
        }
    }
    return QString();
}

// ---------------------------------------------------------------- loading

void NewEPROMWizard::Form_Load() {
    // Meant for a fresh object: history_, closed_ and resourceName_ are not cleared here, and a
    // set closed_ would make radio_Click ignore the preset.
    SettingsStore* settings = Services().settings;
    const QString lastImage = settings->GetSetting(SECTION, KEY_DEFAULT, QString());
    const QString lastAirMetering = settings->GetSetting(SECTION, KEY_AIR_METERING, QString());
    const QString lastFuelBaseline = settings->GetSetting(SECTION, KEY_FUEL_BASELINE, QString());

    // Anything the wizard did not write itself presets nothing.
    if (lastImage == QLatin1String("QVL_D")) ecu_ = NEWEPROM_ECU_LH23;
    // The array index is one below the baseline: "EZK_D-GTS" at index 2 presets baseline 3.
    for (int32_t k = 0; k < 3; ++k) {
        if (lastImage == EZK_BY_BASELINE[k]) {
            ecu_ = NEWEPROM_ECU_EZK;
            ignitionBaseline_ = k + 1;
        }
    }
    if (lastImage == QLatin1String("EZK_D-TPS-GT") || lastImage == QLatin1String("EZK_D-MAP")) ecu_ = NEWEPROM_ECU_EZK;

    // A setting that was never saved counts as standard MAF, so the air metering page has a
    // selection even on the first run. An unknown text leaves the choice as it was.
    if (lastAirMetering.isEmpty() || lastAirMetering == QLatin1String("0")) airMeteringType_ = NEWEPROM_AIR_MAF;
    else if (lastAirMetering == QLatin1String("1")) airMeteringType_ = NEWEPROM_AIR_RANGEMAF;
    else if (lastAirMetering == QLatin1String("TPS")) airMeteringType_ = NEWEPROM_AIR_ALPHA_N;
    else if (lastAirMetering == QLatin1String("MAP")) airMeteringType_ = NEWEPROM_AIR_MAP;

    // A stored 3 is accepted, but the fuel page has two buttons, so BuildPage selects none and
    // Next waits for a click.
    if (lastFuelBaseline == QLatin1String("1")) fuelBaseline_ = 1;
    else if (lastFuelBaseline == QLatin1String("2")) fuelBaseline_ = 2;
    else if (lastFuelBaseline == QLatin1String("3")) fuelBaseline_ = 3;

    page_ = NEWEPROM_PAGE_ECU;
    ShowPage();
}

// ---------------------------------------------------------------- pages

void NewEPROMWizard::ShowPage() {
    switch (page_) {
    case NEWEPROM_PAGE_ECU: BuildPage(page_, ecu_); break;
    case NEWEPROM_PAGE_FUEL_BASELINE: BuildPage(page_, fuelBaseline_); break;
    case NEWEPROM_PAGE_IGNITION_BASELINE: BuildPage(page_, ignitionBaseline_); break;
    case NEWEPROM_PAGE_AIR_METERING: BuildPage(page_, airMeteringType_); break;
    default: break;  // finished: nothing to build
    }
}

QString NewEPROMWizard::PagePrompt(int32_t page) {
    switch (page) {
    case NEWEPROM_PAGE_ECU: return QStringLiteral("Select ECU for loading the new EPROM image:");
    case NEWEPROM_PAGE_FUEL_BASELINE: return QStringLiteral("Select baseline fuel maps to use:");
    case NEWEPROM_PAGE_IGNITION_BASELINE: return QStringLiteral("Select baseline ignition maps to use:");
    case NEWEPROM_PAGE_AIR_METERING: return QStringLiteral("Select type of air metering system fitted to car:");
    default: return QString();
    }
}

// The order of the entries is part of the logic: the button at index 0 stands for choice 1, index
// 1 for choice 2 and so on, matching the NEWEPROM_* constants. Reordering them would change what a
// click and a stored setting mean. A page may have at most NEWEPROM_BUTTONS entries, the number of
// controls the dialog holds.
std::vector<NewEPROMOption> NewEPROMWizard::PageOptions(int32_t page) {
    switch (page) {
    case NEWEPROM_PAGE_ECU:
        return {{QStringLiteral("LH 2.3"), QStringLiteral("LH 2.3 fuel injection ECU")},
                {QStringLiteral("EZK"), QStringLiteral("EZK ignition ECU")}};
    case NEWEPROM_PAGE_FUEL_BASELINE:
        return {{QStringLiteral("Stock intake"),
                 QStringLiteral("Developed on a K40 GT engine but usable also on S4 and GTS engines")},
                {QStringLiteral("ITB setup"),
                 QStringLiteral("Developed on an individual throttle body (ITB) setup on a race car")}};
    case NEWEPROM_PAGE_IGNITION_BASELINE:
        return {{QStringLiteral("S4"), QString()}, {QStringLiteral("GT"), QString()}, {QStringLiteral("GTS"), QString()}};
    case NEWEPROM_PAGE_AIR_METERING:
        return {{QStringLiteral("Standard MAF"), QStringLiteral("Stock MAF sensor")},
                {QStringLiteral("Harrowdale RangeMAF"),
                 QStringLiteral("RangeMAF extended range MAF sensor from Harrowdale")},
                {QStringLiteral("Harrowdale Alpha-N"),
                 QStringLiteral("Throttle position sensor (TPS) based system from Harrowdale")},
                {QStringLiteral("Harrowdale MAP"),
                 QStringLiteral("Manifold absolute pressure (MAP) sensor based system from Harrowdale")}};
    default: return {};
    }
}

void NewEPROMWizard::BuildPage(int32_t page, int32_t storedChoice) {
    SetPrompt(PagePrompt(page));
    options_ = PageOptions(page);
    // Cleared first, or the index selected on the page before would carry over to this one.
    selected_ = -1;
    nextEnabled_ = false;
    // A stored choice that the page does not offer selects nothing.
    if (storedChoice >= 1 && storedChoice <= static_cast<int32_t>(options_.size())) radio_Click(storedChoice - 1);
    SetBackDisabled(page == NEWEPROM_PAGE_ECU);
}

void NewEPROMWizard::ReadECUPage(int32_t direction) {
    // Any selection but the first button reads as EZK, even -1; cmdNext_Click prevents that case
    // by demanding an enabled Next.
    ecu_ = selected_ == 0 ? NEWEPROM_ECU_LH23 : NEWEPROM_ECU_EZK;
    if (direction > 0) page_ = NEWEPROM_PAGE_AIR_METERING;
}

// The choice is stored for Back as well, so it is selected again when the user returns. Going on,
// only LH 2.3 with Alpha-N and EZK with one of the two MAF types need a baseline page; the other
// combinations finish here.
void NewEPROMWizard::ReadAirMeteringPage(int32_t direction) {
    airMeteringType_ = SelectedChoice(airMeteringType_);
    if (direction <= 0) return;
    if (ecu_ == NEWEPROM_ECU_LH23 && airMeteringType_ == NEWEPROM_AIR_ALPHA_N) page_ = NEWEPROM_PAGE_FUEL_BASELINE;
    else if (ecu_ == NEWEPROM_ECU_EZK &&
             (airMeteringType_ == NEWEPROM_AIR_MAF || airMeteringType_ == NEWEPROM_AIR_RANGEMAF))
        page_ = NEWEPROM_PAGE_IGNITION_BASELINE;
    else page_ = NEWEPROM_PAGE_DONE;
}

void NewEPROMWizard::ReadFuelBaselinePage(int32_t direction) {
    fuelBaseline_ = SelectedChoice(fuelBaseline_);
    if (direction > 0) page_ = NEWEPROM_PAGE_DONE;
}

void NewEPROMWizard::ReadIgnitionBaselinePage(int32_t direction) {
    ignitionBaseline_ = SelectedChoice(ignitionBaseline_);
    if (direction > 0) page_ = NEWEPROM_PAGE_DONE;
}

void NewEPROMWizard::MovePage(int32_t direction) {
    // Pushed before the reader runs, because the reader overwrites page_ with the next page.
    if (direction > 0) history_.push_back(page_);
    switch (page_) {
    case NEWEPROM_PAGE_ECU: ReadECUPage(direction); break;
    case NEWEPROM_PAGE_FUEL_BASELINE: ReadFuelBaselinePage(direction); break;
    case NEWEPROM_PAGE_IGNITION_BASELINE: ReadIgnitionBaselinePage(direction); break;
    case NEWEPROM_PAGE_AIR_METERING: ReadAirMeteringPage(direction); break;
    default: break;
    }
    // The readers leave page_ alone for Back, so the target comes from the history. On the fuel
    // baseline page it holds 1, 4: Back returns to page 4 and leaves 1.
    if (direction < 0 && !history_.empty()) {
        page_ = history_.back();
        history_.pop_back();
    }
}

// ---------------------------------------------------------------- actions

void NewEPROMWizard::radio_Click(int32_t index) {
    if (closed_ || index < 0 || index >= static_cast<int32_t>(options_.size())) return;
    selected_ = index;
    nextEnabled_ = true;
}

void NewEPROMWizard::cmdNext_Click() {
    // With the test of nextEnabled_, a page reached by Next always has a selected button when its
    // reader runs forward.
    if (closed_ || page_ == NEWEPROM_PAGE_DONE || !nextEnabled_) return;
    MovePage(+1);
    if (page_ != NEWEPROM_PAGE_DONE) ShowPage();
    else Finish();
}

void NewEPROMWizard::cmdPrev_Click() {
    if (closed_ || backDisabled_ || history_.empty()) return;
    MovePage(-1);
    ShowPage();
}

// Before a finish resourceName_ is still empty, and that is how the caller recognises a cancelled
// run.
void NewEPROMWizard::cmdCancel_Click() { closed_ = true; }

void NewEPROMWizard::cmdNext_MouseDown(int32_t button, int32_t shift) {
    // Compared for equality, so an extra key spoils it: Shift and Ctrl give 3, with Alt it is 7.
    // Each press overwrites the result of the one before.
    debugmode_ = button == NEWEPROM_LEFT_BUTTON && shift == (NEWEPROM_SHIFT_MASK | NEWEPROM_CTRL_MASK);
}

// The saved default is not always the name returned: EZK with RangeMAF and baseline 2 returns
// "EZK_D-GT-RANGEMAF" but saves "EZK_D-GT" and "1", since Form_Load recognises only the names
// without suffix.
void NewEPROMWizard::Finish() {
    const QString name = ResourceNameFor(ecu_, airMeteringType_, fuelBaseline_, ignitionBaseline_);
    const QString lastImage = DefaultFor(ecu_, airMeteringType_, ignitionBaseline_);
    SettingsStore* settings = Services().settings;
    if (!lastImage.isEmpty()) settings->SaveSetting(SECTION, KEY_DEFAULT, lastImage);
    settings->SaveSetting(SECTION, KEY_AIR_METERING, AirMeteringSettingFor(airMeteringType_));
    // Saved even when the fuel page was not shown, which carries an earlier choice over to the
    // next run.
    settings->SaveSetting(SECTION, KEY_FUEL_BASELINE, QString::number(fuelBaseline_));
    resourceName_ = name;
    closed_ = true;
}
