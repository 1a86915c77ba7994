#include "device/frm_aux_inputs.h"

#include "device/aux_inputs.h"
#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "shared/clipboard_grid.h"
#include "shared/frm_cell_input.h"
#include "shared/main_window_ref.h"
#include "shared/numbers.h"
#include "shared/services.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kWaitIntervalMs = 2500;
constexpr int kUpdateIntervalMs = 100;
constexpr double kVoltsMin = 0;
constexpr double kVoltsMax = 5;
constexpr double kValueLimit = 1000000;
constexpr int32_t kPasteMaxRows = 1000;

const char* const kTag = "Tag";

// A law number as the grid shows it: up to 15 significant digits with the
// user's decimal separator and a leading zero ("0.5"). The same text reads
// back through Num_Parse, so a row whose other cell is edited keeps its value.
QString lawText(double value) {
    QString t = Num_StoredText(value);
    if (t.startsWith(u'.')) t.prepend(u'0');
    if (t.startsWith(QLatin1String("-."))) t.insert(1, u'0');
    return t.replace(u'.', Num_DecimalSeparator());
}

QPushButton* button(const char* name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);  // Enter in a text box must not save or close the dialog
    return b;
}

QLabel* label(const char* name, const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QSpinBox* upDown(const char* name, const char* buddyName, int maximum, QWidget* parent, QLineEdit*& buddy) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(0, maximum);
    s->setMinimumWidth(70);
    buddy = s->findChild<QLineEdit*>();
    if (buddy) buddy->setObjectName(buddyName);
    return s;
}

}  // namespace

frmAuxInputs::frmAuxInputs(QWidget* owner) : QDialog(owner) {
    setObjectName("frmAuxInputs");
    setWindowTitle(QStringLiteral("Configure aux inputs"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    tbsInputSelect = new QTabBar(this);
    tbsInputSelect->setObjectName("tbsInputSelect");
    for (const char* caption : {"Aux 1", "Aux 2", "Aux 3", "Aux 4", "WBO2"})
        tbsInputSelect->addTab(QString::fromLatin1(caption));
    tbsInputSelect->setExpanding(false);
    tbsInputSelect->setDrawBase(false);

    auto* page = new QFrame(this);
    page->setObjectName("fraPage");
    page->setFrameShape(QFrame::StyledPanel);

    // Identification
    fraIdentification = new QGroupBox(QStringLiteral("Identification"), page);
    fraIdentification->setObjectName("fraIdentification");
    chkEnabled = new QCheckBox(QStringLiteral("Enable this input"), fraIdentification);
    chkEnabled->setObjectName("chkEnabled");
    txtName = new QLineEdit(fraIdentification);
    txtName->setObjectName("txtName");
    lblWarning = label("lblWarning", QString(), fraIdentification);
    lblWarning->setWordWrap(true);
    lblWarning->setMinimumHeight(2 * fontMetrics().lineSpacing() + 4);  // room for two lines on every tab
    lblWarning->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* nameCaption = label("lblName", QStringLiteral("Name:"), fraIdentification);
    nameCaption->setBuddy(txtName);
    auto* idLayout = new QGridLayout(fraIdentification);
    idLayout->addWidget(chkEnabled, 0, 0, 1, 2);
    idLayout->addWidget(nameCaption, 1, 0);
    idLayout->addWidget(txtName, 1, 1);
    idLayout->addWidget(lblWarning, 2, 0, 1, 2);
    idLayout->setColumnStretch(1, 1);

    // Display logic
    fraDisplay = new QGroupBox(QStringLiteral("Display logic"), page);
    fraDisplay->setObjectName("fraDisplay");
    txtUnit = new QLineEdit(fraDisplay);
    txtUnit->setObjectName("txtUnit");
    udDecimals = upDown("udDecimals", "txtDecimals", AUX_DECIMALS_MAX, fraDisplay, txtDecimals);
    udFilter = upDown("udFilter", "txtFilter", AUX_FILTER_MAX, fraDisplay, txtFilter);
    auto* unitCaption = label("lblUnit", QStringLiteral("Unit of measure:"), fraDisplay);
    unitCaption->setBuddy(txtUnit);
    auto* decimalsCaption = label("lblDecimals", QStringLiteral("Number of decimals:"), fraDisplay);
    decimalsCaption->setBuddy(udDecimals);
    auto* filterCaption = label("lblFilter", QStringLiteral("Filtering coefficient:"), fraDisplay);
    filterCaption->setBuddy(udFilter);
    auto* filterNote = label("lblFilterNote", QStringLiteral("(0=no filtering, 5=most filtering)"), fraDisplay);
    auto* displayLayout = new QGridLayout(fraDisplay);
    displayLayout->addWidget(unitCaption, 0, 0);
    displayLayout->addWidget(txtUnit, 0, 1, 1, 2);
    displayLayout->addWidget(decimalsCaption, 1, 0);
    displayLayout->addWidget(udDecimals, 1, 1);
    displayLayout->addWidget(filterCaption, 2, 0);
    displayLayout->addWidget(udFilter, 2, 1);
    displayLayout->addWidget(filterNote, 3, 0, 1, 3);
    displayLayout->setColumnStretch(2, 1);

    // Test live input signal
    fraTest = new QGroupBox(QStringLiteral("Test live input signal"), page);
    fraTest->setObjectName("fraTest");
    lblTestInputVoltageCaption = label("lblTestInputVoltageCaption", QStringLiteral("Input voltage:"), fraTest);
    lblTestInputVoltageValue = label("lblTestInputVoltageValue", QString(), fraTest);
    lblTestInputDisplayCaption = label("lblTestInputDisplayCaption", QStringLiteral("Displayed value:"), fraTest);
    lblTestInputDisplayValue = label("lblTestInputDisplayValue", QString(), fraTest);
    lblTestInputError =
        label("lblTestInputError", QStringLiteral("Brightmoor device not connected or not powered"), fraTest);
    lblTestInputError->setWordWrap(true);
    lblTestInputError->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fraTestValues = new QWidget(fraTest);
    fraTestValues->setObjectName("fraTestValues");
    auto* valuesLayout = new QFormLayout(fraTestValues);
    valuesLayout->setContentsMargins(0, 0, 0, 0);
    valuesLayout->addRow(lblTestInputVoltageCaption, lblTestInputVoltageValue);
    valuesLayout->addRow(lblTestInputDisplayCaption, lblTestInputDisplayValue);
    // The error takes the place of the values, so the frame keeps its size
    // whichever of the two is shown.
    for (QWidget* w : std::initializer_list<QWidget*>{fraTestValues, lblTestInputError}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    auto* testLayout = new QGridLayout(fraTest);
    testLayout->addWidget(fraTestValues, 0, 0);
    testLayout->addWidget(lblTestInputError, 0, 0);

    // Conversion law
    fraConversionLaw = new QGroupBox(QStringLiteral("Conversion law"), page);
    fraConversionLaw->setObjectName("fraConversionLaw");
    ConversionLaw = new QTableWidget(0, 2, fraConversionLaw);
    ConversionLaw->setObjectName("ConversionLaw");
    ConversionLaw->setHorizontalHeaderLabels({QStringLiteral("Input voltage [V]"), QStringLiteral("Displayed value")});
    ConversionLaw->verticalHeader()->hide();
    ConversionLaw->horizontalHeader()->setStretchLastSection(false);
    ConversionLaw->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ConversionLaw->setSelectionMode(QAbstractItemView::ContiguousSelection);
    ConversionLaw->setSelectionBehavior(QAbstractItemView::SelectItems);
    ConversionLaw->verticalHeader()->setDefaultSectionSize(fontMetrics().lineSpacing() + 8);
    ConversionLaw->setMinimumSize(300, 260);
    ConversionLaw->installEventFilter(this);
    cmdAddRow = button("cmdAddRow", QStringLiteral("Add row"), fraConversionLaw);
    cmdDeleteRow = button("cmdDeleteRow", QStringLiteral("Delete row"), fraConversionLaw);
    auto* lawButtons = new QHBoxLayout;
    lawButtons->addWidget(cmdAddRow);
    lawButtons->addWidget(cmdDeleteRow);
    lawButtons->addStretch();
    auto* lawLayout = new QVBoxLayout(fraConversionLaw);
    lawLayout->addWidget(ConversionLaw, 1);
    lawLayout->addLayout(lawButtons);

    auto* left = new QVBoxLayout;
    left->addWidget(fraIdentification);
    left->addWidget(fraDisplay);
    left->addWidget(fraTest);
    left->addStretch();
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(12, 12, 12, 12);
    pageLayout->setSpacing(12);
    pageLayout->addLayout(left, 0);
    pageLayout->addWidget(fraConversionLaw, 1);

    tmrTestSignal = new QTimer(this);
    tmrTestSignal->setObjectName("tmrTestSignal");
    tmrTestSignal->setInterval(kWaitIntervalMs);
    tmrTestSignal->setProperty(kTag, QStringLiteral("W"));

    cmdOK = button("cmdOK", QStringLiteral("Save"), this);
    cmdCancel = button("cmdCancel", QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(0);
    layout->addWidget(tbsInputSelect);
    layout->addWidget(page, 1);
    layout->addSpacing(12);
    layout->addLayout(buttons);

    connect(tbsInputSelect, &QTabBar::currentChanged, this, [this] { tbsInputSelect_Click(); });
    connect(chkEnabled, &QCheckBox::toggled, this, [this] { chkEnabled_Click(); });
    connect(txtName, &QLineEdit::textChanged, this, [this] { txtName_Change(); });
    connect(txtUnit, &QLineEdit::textChanged, this, [this] { txtUnit_Change(); });
    connect(udDecimals, &QSpinBox::valueChanged, this, [this] { udDecimals_Change(); });
    connect(udFilter, &QSpinBox::valueChanged, this, [this] { udFilter_Change(); });
    connect(cmdAddRow, &QPushButton::clicked, this, [this] { cmdAddRow_Click(); });
    connect(cmdDeleteRow, &QPushButton::clicked, this, [this] { cmdDeleteRow_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(tmrTestSignal, &QTimer::timeout, this, [this] { tmrTestSignal_Timer(); });

    showTestValues(false);  // nothing is known of the box before the first test
    adjustSize();
    Form_Load();
}

void frmAuxInputs::Form_Load() {
    sizeColumns();
    currentInput_ = 0;
    {
        const QSignalBlocker block(tbsInputSelect);
        tbsInputSelect->setCurrentIndex(0);
    }
    tbsInputSelect_Click();
    tmrTestSignal_Timer();
    tmrTestSignal->start();
}

void frmAuxInputs::tbsInputSelect_Click() {
    const int16_t input = static_cast<int16_t>(tbsInputSelect->currentIndex() + 1);
    if (input < 1 || input > AUX_INPUT_COUNT) return;
    currentInput_ = input;
    const bool wideband = input == AUX_INPUT_WIDEBAND;
    {
        // The controls show the input's own settings; writing them back
        // would change nothing, so the change handlers stay quiet here.
        const QSignalBlocker b1(chkEnabled), b2(txtName), b3(txtUnit), b4(udDecimals), b5(udFilter);
        if (wideband) {
            txtName->setText(QStringLiteral("A/F ratio"));
            chkEnabled->setChecked(true);
            txtUnit->setText(QString());
            udDecimals->setValue(2);
            udFilter->setValue(0);
        } else {
            txtName->setText(AuxInputs_GetName(input));
            chkEnabled->setChecked(AuxInputs_IsEnabled(input));
            txtUnit->setText(AuxInputs_GetUnit(input));
            udDecimals->setValue(std::clamp<int>(AuxInputs_GetDecimals(input), 0, AUX_DECIMALS_MAX));
            udFilter->setValue(std::clamp<int>(AuxInputs_GetFilter(input), 0, AUX_FILTER_MAX));
        }
    }
    for (QWidget* w : std::initializer_list<QWidget*>{chkEnabled, txtName, txtUnit, udDecimals, udFilter})
        w->setEnabled(!wideband);
    if (wideband) {
        // The wide-band input's display settings are fixed: every showing of
        // its tab puts them into its settings (and its filter into the box).
        chkEnabled_Click();
        txtName_Change();
        txtUnit_Change();
        udDecimals_Change();
        udFilter_Change();
    }

    ConversionLaw->clearContents();
    setGridRows(AuxInputs_GetLawSize(input));
    RefreshGrid();
    ConversionLaw->setCurrentCell(0, 0);

    switch (input) {
    case 1:
        lblWarning->setText(
            QStringLiteral("Note! On LH 2.2 this input is reserved for the coolant temperature signal"));
        break;
    case 2:
        lblWarning->setText(QStringLiteral("Note! On EZF this input is reserved for the air temperature signal"));
        break;
    case 3:
        lblWarning->setText(QStringLiteral("Note! On EZF this input is reserved for the vacuum sensor signal"));
        break;
    default:
        lblWarning->setText(QString());
        break;
    }
}

void frmAuxInputs::chkEnabled_Click() { AuxInputs_SetEnabled(currentInput_, chkEnabled->isChecked()); }
void frmAuxInputs::txtName_Change() { AuxInputs_SetName(currentInput_, txtName->text()); }
void frmAuxInputs::txtUnit_Change() { AuxInputs_SetUnit(currentInput_, txtUnit->text()); }

void frmAuxInputs::udDecimals_Change() {
    AuxInputs_SetDecimals(currentInput_, static_cast<int16_t>(udDecimals->value()));
}

void frmAuxInputs::udFilter_Change() {
    // The box filters the live reading with the coefficient tried at once.
    const auto coefficient = static_cast<int16_t>(udFilter->value());
    AuxInputs_TellUnlessConfirmed(AuxInputs_SetFilterUntilConfirmed(currentInput_, coefficient));
}

// ---- Law grid

void frmAuxInputs::setGridRows(int32_t dataRows) { ConversionLaw->setRowCount(std::max(dataRows, 0)); }

QString frmAuxInputs::cellText(int32_t tableRow, int32_t col) const {
    const QTableWidgetItem* item = ConversionLaw->item(tableRow, col);
    return item ? item->text() : QString();
}

void frmAuxInputs::setCellText(int32_t tableRow, int32_t col, const QString& text) {
    QTableWidgetItem* item = ConversionLaw->item(tableRow, col);
    if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ConversionLaw->setItem(tableRow, col, item);
    }
    item->setText(text);
}

void frmAuxInputs::RefreshGrid() {
    const int32_t n = AuxInputs_GetLawSize(currentInput_);
    if (ConversionLaw->rowCount() < n) setGridRows(n);
    for (int32_t r = 0; r < n; ++r) {
        setCellText(r, 0, lawText(AuxInputs_GetLawIn(currentInput_, r)));
        setCellText(r, 1, lawText(AuxInputs_GetLawOut(currentInput_, r)));
    }
}

void frmAuxInputs::sizeColumns() {
    const int w = Num_ToInt32(ConversionLaw->width() * 0.45);
    ConversionLaw->setColumnWidth(0, w);
    ConversionLaw->setColumnWidth(1, w);
}

QString frmAuxInputs::EditCell(const QString& initialText, double minimum, double maximum) {
    return CellInput_Edit(initialText, minimum, maximum, this).value_or(QString());
}

void frmAuxInputs::ConversionLaw_KeyPress(int keyAscii) {
    if ((keyAscii >= '0' && keyAscii <= '9') || keyAscii == '-') {
        const int32_t row = ConversionLaw->currentRow();
        const int32_t col = ConversionLaw->currentColumn();
        if (row < 0 || col < 0) return;
        const QString text = col == 0 ? EditCell(QString(QChar(keyAscii)), kVoltsMin, kVoltsMax)
                                      : EditCell(QString(QChar(keyAscii)), -kValueLimit, kValueLimit);
        if (text.isEmpty()) return;
        setCellText(row, col, text.trimmed());
        ApplyGridRow();
    } else if (keyAscii == 3) {
        copySelection();
    } else if (keyAscii == 22) {
        pasteClipboard();
    }
}

void frmAuxInputs::ApplyGridRow() {
    const int32_t row = ConversionLaw->currentRow();
    const int32_t col = ConversionLaw->currentColumn();
    if (row < 0) return;
    const QString voltsText = cellText(row, 0);
    const QString valueText = cellText(row, 1);
    if (voltsText.isEmpty() || valueText.isEmpty()) return;  // waits for its partner
    // Both cells hold texts in the user's number format (typed through the
    // cell editor, or written by RefreshGrid), so both read back whole.
    const std::optional<double> volts = Num_Parse(voltsText);
    const std::optional<double> value = Num_Parse(valueText);
    if (!volts || !value) return;

    // Rows beyond the law are new rows still waiting for a cell; they stay.
    const int32_t oldSize = AuxInputs_GetLawSize(currentInput_);
    QList<QStringList> waiting;
    for (int32_t r = oldSize; r < ConversionLaw->rowCount(); ++r)
        if (r != row) waiting.append({cellText(r, 0), cellText(r, 1)});

    AuxInputs_DeleteLawRow(currentInput_, row);
    AuxInputs_InsertLawRow(currentInput_, *volts, *value);

    // The law may have lost a row (an equal voltage merged into its point):
    // the grid is rebuilt so that no row shows a point the law no longer has.
    const int32_t size = AuxInputs_GetLawSize(currentInput_);
    ConversionLaw->clearContents();
    setGridRows(size + static_cast<int32_t>(waiting.size()));
    RefreshGrid();
    for (qsizetype i = 0; i < waiting.size(); ++i) {
        const int32_t r = size + static_cast<int32_t>(i);
        if (!waiting[i][0].isEmpty()) setCellText(r, 0, waiting[i][0]);
        if (!waiting[i][1].isEmpty()) setCellText(r, 1, waiting[i][1]);
    }
    // The current cell follows the point to its sorted place.
    for (int32_t r = 0; r < size; ++r) {
        if (AuxInputs_GetLawIn(currentInput_, r) == *volts) {
            ConversionLaw->setCurrentCell(r, col);
            break;
        }
    }
}

void frmAuxInputs::cmdAddRow_Click() {
    const int32_t row = ConversionLaw->rowCount();
    setGridRows(row + 1);
    ConversionLaw->setCurrentCell(row, 0);
    ConversionLaw->scrollToItem(ConversionLaw->item(row, 0));
    ConversionLaw->setFocus();
}

void frmAuxInputs::cmdDeleteRow_Click() {
    const int32_t current = ConversionLaw->currentRow();
    if (current < 0) return;
    int32_t first = current;
    int32_t last = current;
    for (const QTableWidgetSelectionRange& range : ConversionLaw->selectedRanges()) {
        if (range.topRow() <= current && current <= range.bottomRow()) {
            first = range.topRow();
            last = range.bottomRow();
        }
    }
    for (int32_t k = first; k <= last; ++k) {
        // The grid keeps at least one data row; the law keeps its placeholder.
        if (ConversionLaw->rowCount() >= 2) ConversionLaw->removeRow(first);
        AuxInputs_DeleteLawRow(currentInput_, first);
    }
    RefreshGrid();
    ConversionLaw->setCurrentCell(std::min(first, ConversionLaw->rowCount() - 1), 0);
}

void frmAuxInputs::copySelection() {
    const int32_t row = ConversionLaw->currentRow();
    const int32_t col = ConversionLaw->currentColumn();
    if (row < 0 || col < 0) return;
    int32_t top = row, bottom = row, leftCol = col, rightCol = col;
    for (const QTableWidgetSelectionRange& range : ConversionLaw->selectedRanges()) {
        if (range.topRow() <= row && row <= range.bottomRow() && range.leftColumn() <= col &&
            col <= range.rightColumn()) {
            top = range.topRow();
            bottom = range.bottomRow();
            leftCol = range.leftColumn();
            rightCol = range.rightColumn();
        }
    }
    Misc_SetBusyCursor(true);
    const QString text = Misc_GridClipboardText(bottom - top + 1, rightCol - leftCol + 1,
                                                [&](int32_t r, int32_t c) { return cellText(top + r, leftCol + c); });
    Services().clipboard->SetText(text);
    Misc_SetBusyCursor(false);
}

void frmAuxInputs::pasteClipboard() {
    Misc_SetBusyCursor(true);
    const QString text = Services().clipboard->GetText().value_or(QString());
    const PasteGrid grid = Misc_ParsePasteGrid(text, kPasteMaxRows, 2);
    if (grid.IsEmpty()) {
        Misc_SetBusyCursor(false);
        return;
    }
    if (grid.cols != 2) {
        Misc_SetBusyCursor(false);
        Misc_MsgBox(QStringLiteral("Data to be pasted must contain 2 columns"));
        return;
    }
    for (int32_t r = 0; r < grid.rows; ++r) {
        const std::optional<double> volts = Num_Parse(grid.Cell(r, 0));
        const std::optional<double> value = Num_Parse(grid.Cell(r, 1));
        if (volts && value) AuxInputs_InsertLawRow(currentInput_, *volts, *value);
    }
    ConversionLaw->clearContents();
    setGridRows(AuxInputs_GetLawSize(currentInput_));
    RefreshGrid();
    Misc_SetBusyCursor(false);
}

// ---- Size

// The least size a window takes from its layout counts every wrapped text at
// one line, while a narrow window wraps the notes to more lines than that:
// the least height follows what the layout needs at the window's width, so
// that no note is cut however small the window is made.
void frmAuxInputs::fitLeastHeight() {
    const int needed = layout()->totalMinimumHeightForWidth(width());
    if (needed > 0 && needed != minimumHeight()) setMinimumHeight(needed);
}

bool frmAuxInputs::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // After the layout has taken a change of its contents (another tab's
    // note), and at every new width.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) fitLeastHeight();
    return handled;
}

bool frmAuxInputs::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ConversionLaw && event->type() == QEvent::Resize) sizeColumns();
    if (watched == ConversionLaw && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy)) {
            ConversionLaw_KeyPress(3);
            return true;
        }
        if (key->matches(QKeySequence::Paste)) {
            ConversionLaw_KeyPress(22);
            return true;
        }
        const QString text = key->text();
        if (!text.isEmpty() && text.at(0).unicode() >= 32 && !(key->modifiers() & Qt::ControlModifier)) {
            // Printable keys edit cells or do nothing; they never jump
            // around the grid as a search would.
            ConversionLaw_KeyPress(text.at(0).unicode());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Live test

void frmAuxInputs::showTestValues(bool visible) {
    fraTestValues->setVisible(visible);  // the four value labels
    lblTestInputError->setVisible(!visible);
}

void frmAuxInputs::tmrTestSignal_Timer() {
    if (currentInput_ == 0) return;
    // Its requests must not come between a long operation's, and it never
    // waits for an answer given up on.
    const CommsTick commsTick;
    if (commsTick.LeavesBoxAlone()) return;
    if (tmrTestSignal->property(kTag).toString() == QStringLiteral("W")) {
        if (!Comms_QuickPing()) return;
        // A filter left unanswered or not confirmed: they all go again at a
        // later tick.
        if (!AuxInputs_SendFiltersUntilConfirmed()) return;
        unanswered_.Answered();
        tmrTestSignal->setProperty(kTag, QStringLiteral("U"));
        tmrTestSignal->setInterval(kUpdateIntervalMs);
        showTestValues(true);
        return;
    }
    const int32_t raw = Comms_ReadAnalog(static_cast<uint8_t>(AuxInputs_GetChannel(currentInput_)));
    // An unanswered reading is no voltage: the values shown stay.
    if (!commsTick.Stopped()) {
        lblTestInputVoltageValue->setText(Num_Format(raw / 65536.0 * 5, QStringLiteral("0.00")) + QStringLiteral(" V"));
        lblTestInputDisplayValue->setText(AuxInputs_FormatValueWithUnit(currentInput_, raw));
    }
    if (Comms_QuickPing()) {
        unanswered_.Answered();
        return;
    }
    // One request left unanswered: asked again at a later tick. A box that
    // leaves that one unanswered too, or does not answer the ping, is waited for.
    if (commsTick.Stopped() && !unanswered_.Stopped()) return;
    tmrTestSignal->setProperty(kTag, QStringLiteral("W"));
    tmrTestSignal->setInterval(kWaitIntervalMs);
    showTestValues(false);
}

// ---- Closing

void frmAuxInputs::cmdOK_Click() {
    AuxInputs_Save();
    // The box must hold what is stored, the five filters as Cancel sends
    // them: one tried that it never confirmed is sent again with the others.
    AuxInputs_TellUnlessConfirmed(
        AuxInputs_SendFiltersUntilConfirmed() &&
        AuxInputs_SetFilterUntilConfirmed(AUX_INPUT_WIDEBAND, AuxInputs_GetFilter(AUX_INPUT_WIDEBAND)));
    accept();
}

void frmAuxInputs::cmdCancel_Click() {
    // Every edit is discarded and the stored filters go to the box again.
    AuxInputs_TellUnlessConfirmed(AuxInputs_Load());
    reject();
}

void frmAuxInputs::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cmdCancel_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmAuxInputs::done(int result) {
    tmrTestSignal->stop();
    QDialog::done(result);
}

void AuxInputs_ShowDialog(int16_t input, QWidget* owner) {
    frmAuxInputs dialog(owner ? owner : Misc_DialogOwner());
    if (input >= 2 && input <= AUX_INPUT_COUNT) dialog.tbsInputSelect->setCurrentIndex(input - 1);
    Misc_CenterOverMainForm(&dialog);
    dialog.exec();
}
