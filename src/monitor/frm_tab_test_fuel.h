#pragma once
// The "Fuel testing" tab page (tab key "TestFuel"), shown with an LH 2.3
// image while the experimental features are switched on.
//
// Fixed injection pulse width: the image (and the running ECU) can be
// switched to a fixed pulse width, one of four prepared rows of pulse width
// (steps of 0.05 ms, up to 10 ms) and pulse interval (half revolutions, 0.5
// to 4), while engine speed and air/fuel ratio are watched every 50 ms.
// These controls are usable only while the ignition has been on for half a
// second and the box has taken the page's live list.
//
// MAF signal filtering: the code patch of eprom_maf_filter.h with its two
// speed thresholds and three filter values. The page only asks the image
// model and shows: the patch is added by the model's all-or-nothing code
// change, with the values the page shows (on an image without the patch
// these start as the patch's own and are kept until it is added), its
// parameters are written only while the patch is in use, and the page says
// when the image holds no patch, holds it without the jump to it (after a
// version upgrade), or holds something else in its area (then the
// controls are disabled). Every one of these writes reaches the running
// ECU, so the button and the parameter controls follow the same ignition
// gate as the fixed pulse width.
//
// A write that fails (the running ECU did not confirm it) is undone, so
// that image and ECU agree, reported once, and the page shows what the
// image holds.

#include "device/live_page_frame.h"
#include "image/eprom_maf_filter.h"
#include "monitor/test_fuel.h"
#include "shared/tab_host.h"

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class OptionGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class UpDownControl;

class frmTabTestFuel : public QWidget, public ITabForm {
    Q_OBJECT
public:
    frmTabTestFuel();
    ~frmTabTestFuel() override;

    // ---- ITabForm
    void OpenTab() override;
    void CloseTab() override;
    QWidget* Form() override { return this; }

    // ---- handlers
    void tmrMonitor_Timer();
    void chkEnableFixedPW_Click();
    void radioFixedPWOption_Click(int32_t index);
    void udFixedPW_Change(int32_t index);
    void udPulseInterval_Change(int32_t index);
    void cmdMafFilteringPatch_Click();
    void udMafFilter_Change(int32_t index);
    void udMafRpm_Change(int32_t index);

    bool MonitoringConfigured() const { return frame_.MonitoringConfigured(); }
    // The controls the ignition gates, in their order.
    QList<QWidget*> GrayOutList() const;
    // The patch as the page found it at its last loading.
    MafFilterState MafState() const { return mafState_; }

    // ---- controls
    QWidget* picTab = nullptr;
    QTimer* tmrMonitor = nullptr;
    QGroupBox* frmFixedPW = nullptr;
    QCheckBox* chkEnableFixedPW = nullptr;
    std::array<QRadioButton*, TESTFUEL_ROWS> radioFixedPWOption{};
    std::array<QLineEdit*, TESTFUEL_ROWS> txtFixedPW{};
    std::array<UpDownControl*, TESTFUEL_ROWS> udFixedPW{};
    std::array<QLineEdit*, TESTFUEL_ROWS> txtPulseInterval{};
    std::array<UpDownControl*, TESTFUEL_ROWS> udPulseInterval{};
    QLabel* lblRPM = nullptr;
    QLabel* lblAFR = nullptr;
    QGroupBox* fraMafFilter = nullptr;
    QPushButton* cmdMafFilteringPatch = nullptr;
    QLabel* lblMafFilterStatus = nullptr;
    std::array<QLineEdit*, MAFFILTER_FILTERS> txtMafFilter{};
    std::array<UpDownControl*, MAFFILTER_FILTERS> udMafFilter{};
    std::array<QLineEdit*, MAFFILTER_THRESHOLDS> txtMafRpm{};
    std::array<UpDownControl*, MAFFILTER_THRESHOLDS> udMafRpm{};

private:
    void BuildControls();
    QGroupBox* BuildFixedPW();
    QGroupBox* BuildMafFilter();
    void InitFixedPW();
    bool SetupMonitorVariables();
    // The MAF filter controls from the image (the last step of the opening).
    void LoadMafFilter();
    // The parameters as the controls show them.
    MafFilterParams MafParamsShown() const;
    int32_t SelectedRow() const;
    // Runs a write with the busy cursor; a failed one is reported and the
    // page reloaded from the image.
    void Write(const std::function<bool()>& write);
    // The page's loaders again, writing nothing.
    void Reload();

    LivePageFrame frame_{LivePageFrame::Gating::IgnitionAndList};
    OptionGroup* rows_ = nullptr;
    QByteArray mafCode_;
    MafFilterState mafState_ = MafFilterState::NoLH23Image;
    // The image whose patch-to-be the parameter controls show: while it has
    // no patch, what the user set there stays until the patch is added.
    std::weak_ptr<EPROM> pendingFor_;
};
