#pragma once
// The logic of the "New EPROM" wizard: up to three pages ask which ECU the new
// image is for, which air metering system the car has and, where it matters,
// which baseline maps to start from; the answer is the name of the built-in
// base image the new image is made from. The last choices are kept in the
// settings section "EPROM" and offered again next time. The dialog
// (frmFileNew) shows this state and passes the user's clicks in; the wizard
// reads and writes no image itself.

#include <QString>
#include <cstdint>
#include <vector>

// Pages. The order is ECU, air metering, then a baseline page where needed.
inline constexpr int32_t NEWEPROM_PAGE_DONE = 0;
inline constexpr int32_t NEWEPROM_PAGE_ECU = 1;
inline constexpr int32_t NEWEPROM_PAGE_FUEL_BASELINE = 2;
inline constexpr int32_t NEWEPROM_PAGE_IGNITION_BASELINE = 3;
inline constexpr int32_t NEWEPROM_PAGE_AIR_METERING = 4;

// The most option buttons a page shows.
inline constexpr int32_t NEWEPROM_BUTTONS = 4;

// Choices; 0 means none made yet.
inline constexpr int32_t NEWEPROM_ECU_LH23 = 1;
inline constexpr int32_t NEWEPROM_ECU_EZK = 2;
inline constexpr int32_t NEWEPROM_AIR_MAF = 1;
inline constexpr int32_t NEWEPROM_AIR_RANGEMAF = 2;
inline constexpr int32_t NEWEPROM_AIR_ALPHA_N = 3;
inline constexpr int32_t NEWEPROM_AIR_MAP = 4;
inline constexpr int32_t NEWEPROM_FUEL_STOCK_INTAKE = 1;
inline constexpr int32_t NEWEPROM_FUEL_ITB = 2;
inline constexpr int32_t NEWEPROM_IGNITION_S4 = 1;
inline constexpr int32_t NEWEPROM_IGNITION_GT = 2;
inline constexpr int32_t NEWEPROM_IGNITION_GTS = 3;

// Mouse buttons and shift states of a press on Next.
inline constexpr int32_t NEWEPROM_LEFT_BUTTON = 1;
inline constexpr int32_t NEWEPROM_SHIFT_MASK = 1;
inline constexpr int32_t NEWEPROM_CTRL_MASK = 2;
inline constexpr int32_t NEWEPROM_ALT_MASK = 4;

struct NewEPROMOption {
    QString caption;
    QString description;
    bool operator==(const NewEPROMOption&) const = default;
};

class NewEPROMWizard {
public:
    // Reads the settings "NewDefault", "NewDefaultRangeMAF" and
    // "NewDefaultTPSMap" of section "EPROM", presets the choices they name and
    // shows page 1.
    void Form_Load();

    // ---- what the dialog shows ----
    int32_t CurrentPage() const { return page_; }
    const QString& Prompt() const { return prompt_; }
    // The page's buttons in order; the rest of the NEWEPROM_BUTTONS are hidden.
    const std::vector<NewEPROMOption>& Options() const { return options_; }
    // The selected button of the page, -1 when none is.
    int32_t SelectedButton() const { return selected_; }
    // Next is enabled exactly when a button of the page is selected.
    bool NextEnabled() const { return nextEnabled_; }
    bool BackEnabled() const { return !backDisabled_; }
    // True once the wizard has hidden itself: finished or cancelled.
    bool Closed() const { return closed_; }

    // ---- the user's actions ----
    // Selects button index of the page (a button that is not shown is ignored).
    void radio_Click(int32_t index);
    // Stores the page's choice and goes on; past the last page the wizard
    // finishes: it writes the settings, takes the resource name and closes.
    void cmdNext_Click();
    // Goes back to the page before, keeping the choices made.
    void cmdPrev_Click();
    // Closes without a result and writes no setting (also closing the window).
    void cmdCancel_Click();
    // A mouse press on Next: button and shift state as NEWEPROM_* masks.
    void cmdNext_MouseDown(int32_t button, int32_t shift);

    // ---- the result ----
    // The base image to build the new image from; "" unless the wizard finished.
    const QString& ResourceName() const { return resourceName_; }
    // True when the last mouse press on Next was a left click with Shift and
    // Ctrl (and nothing else) held.
    bool debugmode() const { return debugmode_; }

    // The choices as they stand.
    int32_t ECU() const { return ecu_; }
    int32_t AirMeteringType() const { return airMeteringType_; }
    int32_t FuelBaseline() const { return fuelBaseline_; }
    int32_t IgnitionBaseline() const { return ignitionBaseline_; }

    // The prompt and the buttons of a page (nothing for page 0).
    static QString PagePrompt(int32_t page);
    static std::vector<NewEPROMOption> PageOptions(int32_t page);

    // The base-image name of a complete set of choices; "" when they name none.
    static QString ResourceNameFor(int32_t ecu, int32_t airMeteringType, int32_t fuelBaseline,
                                   int32_t ignitionBaseline);

private:
    void ShowPage();
    void MovePage(int32_t direction);
    void Finish();

    // Readers store the page's choice; for Next (+1) they also choose the next page.
    void ReadECUPage(int32_t direction);
    void ReadAirMeteringPage(int32_t direction);
    void ReadFuelBaselinePage(int32_t direction);
    void ReadIgnitionBaselinePage(int32_t direction);

    // Shows the page's prompt and buttons with the stored choice selected.
    void BuildPage(int32_t page, int32_t storedChoice);
    void SetPrompt(const QString& text) { prompt_ = text; }
    void SetBackDisabled(bool flag) { backDisabled_ = flag; }
    // The choice the selected button stands for (1-based); `unchanged` when none is selected.
    int32_t SelectedChoice(int32_t unchanged) const { return selected_ >= 0 ? selected_ + 1 : unchanged; }

    int32_t page_ = NEWEPROM_PAGE_DONE;
    int32_t ecu_ = 0;
    int32_t airMeteringType_ = 0;
    int32_t fuelBaseline_ = 0;
    int32_t ignitionBaseline_ = 0;
    std::vector<int32_t> history_;  // pages left by Next, for Back

    QString prompt_;
    std::vector<NewEPROMOption> options_;
    int32_t selected_ = -1;
    bool nextEnabled_ = false;
    bool backDisabled_ = true;
    bool closed_ = false;

    QString resourceName_;
    bool debugmode_ = false;
};

// What a run of the wizard window gave.
struct NewEPROMWizardResult {
    // The base image to build the new image from (for Misc_LoadBaseImage);
    // "" when the user cancelled or closed the wizard.
    QString resourceName;
    // The last press on Next was a left click with Shift and Ctrl held; always
    // false when cancelled (a cancelled run leaves any debug flag as it was).
    bool debugMode = false;
    bool Cancelled() const { return resourceName.isEmpty(); }
};
