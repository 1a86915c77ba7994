#pragma once
// The "EPROM" tab page: what the two global images hold (type, file, file
// format, ECU connection), below an ECU's connection a note while its PEM may
// hold part of a change or its ECU may not run because the box may still
// scan for the PEM or hold it, the box's state (port, status, firmware
// version) and a warning about the pair of images. It also keeps the main
// window's title. While the page is open, tmrQuickPing pings the box every
// 2.5 s, reopens a lost link, shows any change of the box's state, and
// sends the box what it still owes the ECUs (PEMGiveBack_SettleOwed) once
// it answers.

#include "device/comms_long_operation.h"
#include "shared/tab_host.h"
#include "shell/eprom_info.h"
#include "shell/eprom_status_page.h"

#include <QString>
#include <QWidget>
#include <array>
#include <optional>

class QGridLayout;
class QGroupBox;
class QLabel;
class QTimer;

class frmTabEPROM : public QWidget, public ITabForm, public IEPROMStatusPage {
    Q_OBJECT
public:
    frmTabEPROM();
    ~frmTabEPROM() override;

    // Reopens the link when the box does not answer, shows the box's state,
    // sends what the box owes the ECUs once it answers, and starts the ping
    // timer.
    void OpenTab() override;
    // Stops the ping timer.
    void CloseTab() override;
    QWidget* Form() override { return this; }

    void UpdateEPROMInfo() override;
    bool UpdateEmulatorStatus(bool force) override;
    static QString ConnectionText(int32_t mode) { return EPROMInfo_ConnectionText(mode); }

    // One tick of tmrQuickPing: opens a closed link, shows a changed box
    // state, asks once more for a firmware version whose answer never came
    // while the box answers, and closes the link when the box did not
    // answer; once the box answers, it sends what the box still owes the
    // ECUs. While a long box operation runs, or an answer given up on may
    // still come, it leaves the box alone; it never waits for the box. A
    // ping left unanswered once (a reply lost on a working link) changes
    // nothing shown; the box that leaves the next tick's ping unanswered too
    // is not responding.
    void tmrQuickPing_Timer();

    // The box state last shown ("1" answered, "0" not, "" never shown): the
    // "Tag" property of tmrQuickPing.
    QString ShownState() const;

    static constexpr int kQuickPingIntervalMs = 2500;

    // ---- controls
    QWidget* picTab = nullptr;
    QGroupBox* fraFuelEPROM = nullptr;
    QGroupBox* fraDevice = nullptr;
    QGroupBox* fraIgnitionEPROM = nullptr;
    // objectNames "lblEPROMInfo_0" .. "lblEPROMInfo_8" (see eprom_info.h).
    std::array<QLabel*, EPROMINFO_FIELDS> lblEPROMInfo{};
    // The note of each PEM that may hold part of a change, across its
    // image's frame below the ECU connection; shown only while the PEM is
    // marked. objectNames "lblPEMPartial_0" (fuel) and "lblPEMPartial_1"
    // (ignition).
    std::array<QLabel*, 2> lblPEMPartial{};
    QLabel* lblPort = nullptr;
    QLabel* lblEmulatorStatus = nullptr;
    QLabel* lblEmulatorFirmware = nullptr;
    QTimer* tmrQuickPing = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Places the frames side by side when the page is wide enough for both
    // columns without cutting a text, else one below the other.
    void ArrangeFrames();
    // Shows the box's answer to the version question ("Unknown" for none or
    // an empty text) and remembers whether it is still to come.
    void ShowFirmwareVersion(const std::optional<QString>& version);
    // UpdateEmulatorStatus with the answer to its ping.
    bool ShowEmulatorStatus(bool answered, bool force);
    QGridLayout* grid_ = nullptr;
    UnansweredTicks unansweredPings_;
    // The box is shown answering, but its version question got no answer.
    bool versionAwaited_ = false;
    int columns_ = 0;
};
