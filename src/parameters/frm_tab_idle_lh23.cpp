/*
 * Builds one page of idle settings from the group table STOCKIDLE_GROUP, so that a single handler
 * and a single loader serve every value. The constructor lays out the frames and has Pair create
 * each spinner with its text box; Pair files both under their group and index, and Spinner and
 * Text find them there later. LoadControls walks the whole table, so every element of every group
 * must have been built by then. An edit runs through ud_Change, which shows the value and, unless
 * the page is being filled, writes the byte to the fuel image.
 */
#include "parameters/frm_tab_idle_lh23.h"

#include "image/eprom.h"
#include "image/eprom_static.h"
#include "shared/up_down_control.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

const QString RPM_UNIT = QStringLiteral("rpm");

// A group of one keeps the plain name; otherwise the index is appended, so that element 5 of a
// group of eight ends in "_5".
QString ElementName(const char* name, const StockIdleGroup& group, int index) {
    if (group.count == 1) return QString::fromLatin1(name);
    return QString::fromLatin1(name) + QLatin1Char('_') + QString::number(index);
}

// The text box and arrows of one value side by side, for a grid cell.
QHBoxLayout* Cell(const ParamSpinRow& pair) {
    auto* cell = new QHBoxLayout;
    cell->setSpacing(2);
    cell->addWidget(pair.text);
    cell->addWidget(pair.ud);
    // The stretch is item 2, behind the text box and the arrows. Callers insert a gap at 2 and a
    // unit at 3, which pushes the stretch to the end and keeps the unit close to its value.
    cell->addStretch(1);
    return cell;
}

}  // namespace

frmTabIdleLH23::frmTabIdleLH23() : ParameterPage(QStringLiteral("frmTabIdleLH23"), QStringLiteral("Idle")) {
    QWidget* page = Content();

    fraTargetIdleSpeed = WarmToColdFrame(page, QStringLiteral("fraTargetIdleSpeed"),
                                         QStringLiteral("Target idle speed"), STOCKIDLE_TARGET_IDLE_SPEED, 2);
    fraTarget1415h = WarmToColdFrame(page, QStringLiteral("fraTarget1415h"),
                                     QStringLiteral("@14h:@15h target values (3A08h)"), STOCKIDLE_TARGET_1415H, 2);
    fraTarget3D3Eh = WarmToColdFrame(page, QStringLiteral("fraTarget3D3Eh"),
                                     QStringLiteral("@3Dh:@3Eh target values (3A10h)"), STOCKIDLE_TARGET_3D3EH, 2);
    fraTarget13h = WarmToColdFrame(page, QStringLiteral("fraTarget13h"), QStringLiteral("@13h target values (3A18h)"),
                                   STOCKIDLE_TARGET_13H, 1);

    fraAirConComp = ParamPage_Frame(page, QStringLiteral("fraAirConComp"), QStringLiteral("Aircon compensation"));
    QGridLayout* aircon = ParamPage_Grid(fraAirConComp);
    aircon->addWidget(ParamPage_Label(fraAirConComp, QStringLiteral("lblAirConComp"), QStringLiteral("Increase rpm by:")),
                      0, 0);
    QHBoxLayout* airconCell = Cell(Pair(fraAirConComp, STOCKIDLE_AIRCON, 0));
    airconCell->insertSpacing(2, 4);
    airconCell->insertWidget(3, new QLabel(RPM_UNIT, fraAirConComp));
    aircon->addLayout(airconCell, 0, 1);

    fraMisc = ParamPage_Frame(page, QStringLiteral("fraMisc"), QStringLiteral("Misc"));
    QGridLayout* misc = ParamPage_Grid(fraMisc);
    // The two minimum speeds are one group; the 12h:13h rates are two values on one row.
    struct Row {
        const char* caption;
        int32_t group;
        int index;
        const char* unit;
    };
    // The position in this table is also the grid row. An empty unit means that no unit label is
    // made.
    const Row rows[] = {
        {"Initially settle idle speed to", STOCKIDLE_INITIAL_FACTOR, 0, "X final speed"},
        {"Min idle speed when aircon on and in neutral:", STOCKIDLE_MIN_TARGET_SPEED, 0, "rpm"},
        {"Min idle speed when aircon on and in drive:", STOCKIDLE_MIN_TARGET_SPEED, 1, "rpm"},
        {"Integrator 10h:11h adjustment rate:", STOCKIDLE_RATE_1011H, 0, ""},
        {"Integrator 12h:13h adjustment rates:", STOCKIDLE_RATE_1213H, 0, ""},
        {"Integrator 3Fh:40h adjustment rate:", STOCKIDLE_RATE_3F40H, 0, ""},
    };
    for (int r = 0; r < static_cast<int>(std::size(rows)); ++r) {
        const Row& row = rows[r];
        misc->addWidget(ParamPage_Label(fraMisc, QStringLiteral("lblMisc_%1").arg(r), QString::fromLatin1(row.caption), true),
                        r, 0);
        // The unit right after the value; the second 12h:13h rate beside the first.
        const ParamSpinRow first = Pair(fraMisc, row.group, row.index);
        ParamPage_NameSetting(first.ud, QString::fromLatin1(row.caption));
        QHBoxLayout* cell = Cell(first);
        if (*row.unit) {
            cell->insertSpacing(2, 4);
            cell->insertWidget(3, new QLabel(QString::fromLatin1(row.unit), fraMisc));
        }
        // This row must keep its empty unit: item 2 is then still the stretch, and the insertions
        // give text, arrows, gap, text, arrows, stretch. With a unit label, the second pair would
        // land between the first value and its unit.
        if (row.group == STOCKIDLE_RATE_1213H) {
            const ParamSpinRow second = Pair(fraMisc, row.group, 1);
            ParamPage_NameSetting(second.ud, QString::fromLatin1(row.caption));
            cell->insertSpacing(2, 6);
            cell->insertWidget(3, second.text);
            cell->insertWidget(4, second.ud);
        }
        misc->addLayout(cell, r, 1);
    }

    ParamPage_Columns(page, {{fraTargetIdleSpeed, fraTarget1415h, fraTarget3D3Eh}, {fraTarget13h, fraAirConComp, fraMisc}});
}

frmTabIdleLH23::~frmTabIdleLH23() = default;

// Made anew at each call and not kept, so that a load or an edit works on the fuel image as it is
// at that moment.
StockIdleParameters frmTabIdleLH23::Params() const {
    return StockIdleParameters(Param_FuelImage());
}

// The first call for a group sizes both lists to the full count; later calls resize to the same
// count and so keep the pointers already stored. Index must be below that count. The handler is
// connected after the pointers are stored, because ud_Change looks both controls up by group and
// index.
ParamSpinRow frmTabIdleLH23::Pair(QWidget* parent, int32_t group, int index) {
    const StockIdleGroup& g = STOCKIDLE_GROUP[static_cast<size_t>(group)];
    const ParamSpinRow pair =
        ParamPage_SpinPair(parent, ElementName(g.txt, g, index), ElementName(g.ud, g, index), StockIdleParameters::RANGE, 4);
    auto& uds = ud[static_cast<size_t>(group)];
    auto& txts = txt[static_cast<size_t>(group)];
    uds.resize(static_cast<size_t>(g.count));
    txts.resize(static_cast<size_t>(g.count));
    uds[static_cast<size_t>(index)] = pair.ud;
    txts[static_cast<size_t>(index)] = pair.text;
    OnChange(pair.ud, [this, group, index] { ud_Change(group, index); });
    return pair;
}

// Elements are numbered row by row, four to a row: the third value of "Drive:" is 1 * 4 + 2 =
// element 6. The group therefore needs rows * 4 elements, and rows can be 2 at most, as there are
// only two captions. Grid row 0 holds the header and column 0 the captions, hence the + 1 on both;
// a single row gets no caption.
QGroupBox* frmTabIdleLH23::WarmToColdFrame(QWidget* parent, const QString& name, const QString& caption,
                                           int32_t group, int rows) {
    QGroupBox* frame = ParamPage_Frame(parent, name, caption);
    QGridLayout* grid = ParamPage_Grid(frame);
    grid->setColumnStretch(0, 0);
    // One header over the four columns: from the warm engine to the cold one.
    auto* header = new QHBoxLayout;
    header->addWidget(ParamPage_Label(frame, name + QStringLiteral("Warm"), QStringLiteral("Warm engine")));
    header->addStretch(1);
    header->addWidget(ParamPage_Label(frame, name + QStringLiteral("Cold"), QStringLiteral("Cold engine")));
    grid->addLayout(header, 0, 1, 1, 4);
    const char* rowCaptions[2] = {"Neutral:", "Drive:"};
    for (int r = 0; r < rows; ++r) {
        if (rows > 1) {
            grid->addWidget(
                ParamPage_Label(frame, name + QStringLiteral("Row_%1").arg(r), QString::fromLatin1(rowCaptions[r])),
                r + 1, 0);
        }
        for (int c = 0; c < 4; ++c) grid->addLayout(Cell(Pair(frame, group, r * 4 + c)), r + 1, c + 1);
    }
    // Column 5 holds no control; it takes up spare width so that the four values stay together.
    grid->setColumnStretch(5, 1);
    return frame;
}

// Walks both lists by the size of ud alone, which holds because Pair always resizes the two
// together.
QList<QWidget*> frmTabIdleLH23::GateControls() {
    QList<QWidget*> list;
    for (size_t g = 0; g < ud.size(); ++g) {
        for (size_t i = 0; i < ud[g].size(); ++i) list << ud[g][i] << txt[g][i];
    }
    return list;
}

// ---------------------------------------------------------------- opening and the handlers

void frmTabIdleLH23::LoadControls() {
    const StockIdleParameters p = Params();
    const bool editable = p.Editable();
    for (int32_t g = 0; g < STOCKIDLE_GROUPS; ++g) {
        const StockIdleGroup& group = STOCKIDLE_GROUP[static_cast<size_t>(g)];
        for (int i = 0; i < group.count; ++i) {
            // Every byte fits the spinners' 0..255.
            Spinner(g, i)->Load(p.Value(group, i));
            Spinner(g, i)->setEnabled(editable);
            Text(g, i)->setEnabled(editable);
            // Has to come after Load, which runs ud_Change and so puts a text into the box.
            if (!editable) Text(g, i)->clear();
        }
    }
}

// Also runs while the page is being filled, which is how the text boxes get their first text; only
// the write is held back then. The text depends on the unit of the group, and the result of
// SetValue goes to Wrote so that a failure is reported.
void frmTabIdleLH23::ud_Change(int32_t group, int Index) {
    const StockIdleGroup& g = STOCKIDLE_GROUP[static_cast<size_t>(group)];
    const int32_t v = Spinner(group, Index)->Value();
    Text(group, Index)->setText(StockIdleParameters::Text(g.unit, v));
    if (Writing()) Wrote(Params().SetValue(g, Index, v));
}
