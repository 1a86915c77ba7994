#pragma once
// The shared progress display of long operations and the busy cursor.
//
// frmProgressIndicator is the dialog; QtProgress is the Progress service that
// opens it on Misc_ProgressStart and closes it on Misc_ProgressEnd. While it
// is up the main window is disabled as a whole; the dialog is a window of its
// own (stacked over the main window, not its child), so its Cancel button
// stays usable. Every update lets pending events run: timer ticks, paints and
// clicks on Cancel.

#include "shared/services.h"

#include <QDialog>
#include <memory>

class QFrame;
class QLabel;
class QPushButton;

class frmProgressIndicator : public QDialog {
    Q_OBJECT
public:
    frmProgressIndicator();

    // Centres the dialog over the main window.
    void Form_Load();
    void cmdCancel_Click() { cancelled_ = true; }

    // The fill of the bar in bar units (0 to PROGRESS_BAR_WIDTH).
    void SetFill(int32_t units);
    int32_t Fill() const { return fill_; }
    bool CancelClicked() const { return cancelled_; }
    void ClearCancelled() { cancelled_ = false; }
    // Cancel as clicked, or not, as a wait borrowed the dialog found it.
    void SetCancelClicked(bool clicked) { cancelled_ = clicked; }

    QLabel* lblLabel = nullptr;
    QFrame* BarFrame = nullptr;
    QWidget* BarFill = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* Percentage = nullptr;

protected:
    // Escape and the window's close button count as Cancel while Cancel is
    // offered; otherwise the dialog cannot be closed by the user.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutFill();
    int32_t fill_ = 0;
    bool cancelled_ = false;
};

class QtProgress : public Progress {
public:
    QtProgress();
    ~QtProgress() override;
    void Start(const QString& caption, int32_t total) override;
    void Update(int32_t count) override;
    void UpdateSingle() override;
    void SetCancel(bool show) override;
    bool Cancelled() override;
    void End() override;
    bool Active() override { return active_; }
    // Hourglass over the main window while busy, its normal pointer otherwise.
    void SetBusyCursor(bool busy) override;
    ProgressShown Shown() override;
    void Show(const ProgressShown& shown) override;

    // The open dialog, null while closed.
    frmProgressIndicator* Dialog() const { return dialog_.get(); }

private:
    std::unique_ptr<frmProgressIndicator> dialog_;
    bool active_ = false;
    int32_t total_ = 0;
    int32_t count_ = 0;  // as last updated
};
