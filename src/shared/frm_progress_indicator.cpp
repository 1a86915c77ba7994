/*
 * Shows progress in a dialog driven by calls from the running operation, which keeps the thread to
 * itself. Start opens the dialog and disables the main window, Update moves the bar and lets
 * events run, and End closes the dialog and enables the main window again. A click on Cancel only
 * sets a flag in the dialog; the operation has to ask Cancelled() and stop by itself. Shown and
 * Show save and put back the whole display, so that another wait can borrow the dialog.
 */
#include "shared/frm_progress_indicator.h"

#include "shared/main_window_ref.h"
#include "shared/progress_bar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

// Keeps a hidden widget's place in the layout. The dialog follows its size hint, so it would
// otherwise change size whenever the bar or Cancel is hidden.
void retainSpace(QWidget* w) {
    QSizePolicy p = w->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    w->setSizePolicy(p);
}

}  // namespace

frmProgressIndicator::frmProgressIndicator()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("frmProgressIndicator");
    setWindowTitle(QString::fromLatin1(APP_TITLE));

    lblLabel = new QLabel(this);
    lblLabel->setObjectName("lblLabel");
    lblLabel->setWordWrap(true);

    // 5895 x 375 twips at 15 twips per pixel.
    BarFrame = new QFrame(this);
    BarFrame->setObjectName("BarFrame");
    BarFrame->setFrameStyle(QFrame::Box | QFrame::Plain);
    BarFrame->setFixedSize(393, 25);
    BarFrame->installEventFilter(this);
    retainSpace(BarFrame);

    BarFill = new QWidget(BarFrame);
    BarFill->setObjectName("BarFill");
    BarFill->setAutoFillBackground(true);
    QPalette grey = BarFill->palette();
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    BarFill->setPalette(grey);

    Percentage = new QLabel(QStringLiteral("0 %"), this);
    Percentage->setObjectName("Percentage");
    Percentage->hide();

    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName("cmdCancel");
    cmdCancel->setAutoDefault(false);
    retainSpace(cmdCancel);
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(10);
    layout->addWidget(lblLabel);
    layout->addWidget(BarFrame);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Long captions wrap at the width of the bar instead of widening the dialog.
    lblLabel->setFixedWidth(BarFrame->width());
    layoutFill();
}

void frmProgressIndicator::Form_Load() {
    adjustSize();
    Misc_CenterOverMainForm(this);
}

void frmProgressIndicator::SetFill(int32_t units) {
    fill_ = std::clamp(units, 0, PROGRESS_BAR_WIDTH);
    layoutFill();
}

void frmProgressIndicator::layoutFill() {
    const QRect inside = BarFrame->contentsRect();
    // Multiplied before dividing, since fill_ / PROGRESS_BAR_WIDTH alone would be 0 until the bar
    // is full; the 64-bit product cannot overflow.
    const int32_t px = static_cast<int32_t>(static_cast<int64_t>(fill_) * inside.width() / PROGRESS_BAR_WIDTH);
    BarFill->setGeometry(inside.left(), inside.top(), px, inside.height());
    BarFill->setVisible(px > 0);
}

bool frmProgressIndicator::eventFilter(QObject* watched, QEvent* event) {
    // The fill is placed by hand, not by a layout, so it must be recomputed when the frame changes
    // size.
    if (watched == BarFrame && event->type() == QEvent::Resize) layoutFill();
    return QDialog::eventFilter(watched, event);
}

void frmProgressIndicator::reject() {
    // QDialog::reject is not called: the dialog stays up until End, and only the cancel flag is
    // set.
    if (cmdCancel->isVisible() && cmdCancel->isEnabled()) cmdCancel_Click();
}

void frmProgressIndicator::closeEvent(QCloseEvent* event) {
    // An accepted close event would hide the dialog while the operation still runs.
    event->ignore();
    reject();
}

QtProgress::QtProgress() = default;

QtProgress::~QtProgress() {
    // Without this the main window would stay disabled when the service goes away in the middle of
    // an operation.
    if (active_) End();
}

void QtProgress::Start(const QString& caption, int32_t total) {
    active_ = true;
    // A second Start without End reuses the open dialog and leaves it where it is.
    const bool fresh = !dialog_;
    if (fresh) dialog_ = std::make_unique<frmProgressIndicator>();
    frmProgressIndicator* d = dialog_.get();
    d->lblLabel->setText(caption);
    total_ = total;
    count_ = 0;
    d->SetFill(0);
    d->BarFrame->setVisible(total > 0);
    d->Percentage->hide();
    // Also clears a click left over from the operation before.
    SetCancel(false);
    if (fresh) d->Form_Load();

    QWidget* main = Module1_MainForm();
    // Stacked over the window in front (a modal dialog, when one is up) without
    // being its child: disabling the main window must not disable the dialog.
    if (QWidget* owner = Misc_DialogOwner()) {
        // Creates the native window now; before that windowHandle() is null and could not take a
        // transient parent.
        d->winId();
        if (QWindow* own = owner->window()->windowHandle()) d->windowHandle()->setTransientParent(own);
    }
    d->show();
    if (main) {
        main->repaint();
        main->setEnabled(false);
    }
    // Paints at once, since Start runs no events and the dialog could stay blank until the first
    // Update.
    d->repaint();
}

void QtProgress::Update(int32_t count) {
    if (!active_) return;
    count_ = count;
    if (dialog_ && total_ > 0) dialog_->SetFill(Progress_FillWidth(count, total_, PROGRESS_BAR_WIDTH));
    // Comes last because a handler run here could call End and free the dialog. Nothing may use
    // dialog_ after it.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtProgress::UpdateSingle() {
    if (!active_ || !dialog_) return;
    // Steps on from the count read back from the bar's fill, not from count_; Update then stores
    // the result in count_.
    Update(Progress_CountFromFill(dialog_->Fill(), PROGRESS_BAR_WIDTH, total_) + 1);
}

void QtProgress::SetCancel(bool show) {
    if (dialog_) {
        dialog_->cmdCancel->setEnabled(show);
        dialog_->cmdCancel->setVisible(show);
        // Offering or withdrawing Cancel forgets an earlier click in both cases.
        dialog_->ClearCancelled();
    }
}

// False once End has run, because the flag goes with the dialog; ask before ending.
bool QtProgress::Cancelled() { return dialog_ && dialog_->CancelClicked(); }

void QtProgress::End() {
    if (dialog_) {
        dialog_->hide();
        dialog_.reset();
    }
    // Runs even when no dialog was open, so a stray End still enables and activates the main
    // window.
    if (QWidget* main = Module1_MainForm()) {
        main->setEnabled(true);
        main->repaint();
        // Activating the window gives the focus back to the control that had it.
        main->activateWindow();
    }
    active_ = false;
}

ProgressShown QtProgress::Shown() {
    if (!active_ || !dialog_) return {};
    // isVisibleTo tells whether Cancel is offered even if the dialog itself is not on screen.
    return {dialog_->lblLabel->text(), total_, count_, dialog_->cmdCancel->isVisibleTo(dialog_.get()),
            dialog_->CancelClicked()};
}

void QtProgress::Show(const ProgressShown& shown) {
    if (!active_ || !dialog_) return;
    frmProgressIndicator* d = dialog_.get();
    d->lblLabel->setText(shown.caption);
    total_ = shown.total;
    count_ = shown.count;
    d->BarFrame->setVisible(total_ > 0);
    // Without a total the bar is hidden and its fill reset to 0.
    d->SetFill(total_ > 0 ? Progress_FillWidth(count_, total_, PROGRESS_BAR_WIDTH) : 0);
    SetCancel(shown.cancelOffered);
    // Must follow SetCancel, which clears the flag; the other way round a click made before the
    // dialog was borrowed would be lost.
    d->SetCancelClicked(shown.cancelled);
    d->repaint();
}

void QtProgress::SetBusyCursor(bool busy) {
    QWidget* main = Module1_MainForm();
    if (!main) return;
    if (busy)
        main->setCursor(Qt::WaitCursor);
    else
        main->unsetCursor();
}
