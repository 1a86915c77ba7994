#pragma once
// The "Idle control" tab page of the idle controller that the stock LH 2.3
// code carries (tab key "Idle"): target idle speeds in neutral and in drive
// from a warm to a cold engine, the controller's integrator targets, the
// aircon compensation and the adjustment rates, each one byte of the fuel
// image at a fixed address.
//
// Every change goes at once into Module1_FuelEPROM; the page frame (loading
// without writing, the ignition gate, a failed write told once) is
// ParameterPage's. On an image that does not carry the stock LH 2.3 code the
// page shows nothing and takes no edits.

#include "parameters/parameter_page.h"
#include "parameters/stock_idle_parameters.h"

#include <array>
#include <vector>

class QGroupBox;
class QLineEdit;

class frmTabIdleLH23 : public ParameterPage {
    Q_OBJECT
public:
    frmTabIdleLH23();
    ~frmTabIdleLH23() override;

    // The change handler of every spinner: group `group` (STOCKIDLE_*), element `Index`.
    void ud_Change(int32_t group, int Index);

    // ---- controls, by group (a group of one has one element)
    std::array<std::vector<UpDownControl*>, STOCKIDLE_GROUPS> ud;
    std::array<std::vector<QLineEdit*>, STOCKIDLE_GROUPS> txt;
    // The spinner `Index` of group `group`.
    UpDownControl* Spinner(int32_t group, int Index) const { return ud[static_cast<size_t>(group)][static_cast<size_t>(Index)]; }
    QLineEdit* Text(int32_t group, int Index) const { return txt[static_cast<size_t>(group)][static_cast<size_t>(Index)]; }

    QGroupBox* fraTargetIdleSpeed = nullptr;
    QGroupBox* fraTarget1415h = nullptr;
    QGroupBox* fraTarget3D3Eh = nullptr;
    QGroupBox* fraTarget13h = nullptr;
    QGroupBox* fraAirConComp = nullptr;
    QGroupBox* fraMisc = nullptr;

protected:
    void LoadControls() override;
    QList<QWidget*> GateControls() override;

private:
    StockIdleParameters Params() const;
    // The spinner and text box of element `index` of a group, connected.
    ParamSpinRow Pair(QWidget* parent, int32_t group, int index);
    // A frame of two rows ("Neutral:", "Drive:") of four, or one row of four,
    // from the warm engine on the left to the cold engine on the right.
    QGroupBox* WarmToColdFrame(QWidget* parent, const QString& name, const QString& caption, int32_t group, int rows);
};
