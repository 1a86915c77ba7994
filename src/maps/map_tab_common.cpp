#include "map_tab_common.h"

#include "comms.h"
#include "comms_long_operation.h"
#include "live_stream.h"
#include "misc_interpolate.h"
#include "services.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

constexpr double TWIPS_PER_INCH = 1440;
constexpr int32_t CHART_RIGHT_MARGIN = 480;
constexpr int32_t CHART_BOTTOM_MARGIN = 1800;
constexpr float TRACE_PERIOD = 0.1F;

float Now() { return static_cast<float>(Services().clock->SecondsSinceMidnight()); }

}  // namespace

QPushButton* MapTab_Button(const char* name, const char* caption, const char* tip, QWidget* parent) {
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    if (tip) b->setToolTip(QString::fromLatin1(tip));
    b->setAutoDefault(false);
    return b;
}

QLabel* MapTab_ValueLabel(const char* name, QWidget* parent) {
    auto* l = new QLabel(QStringLiteral("-"), parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(f.pointSize() + 3);
    f.setBold(true);
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

int32_t MapTab_TwipsToPixelsY(const QWidget& widget, int32_t twips) {
    return static_cast<int32_t>(std::lround(twips * widget.logicalDpiY() / TWIPS_PER_INCH));
}

void MapTab_SizeChart(const QWidget& page, QWidget& chart) {
    const double dpiX = page.logicalDpiX();
    const double dpiY = page.logicalDpiY();
    // The sizes are worked out in twips, rounded halves to even.
    const double w = std::nearbyint((page.width() - chart.x()) * TWIPS_PER_INCH / dpiX - CHART_RIGHT_MARGIN);
    const double h = std::nearbyint((page.height() - chart.y()) * TWIPS_PER_INCH / dpiY - CHART_BOTTOM_MARGIN);
    chart.resize(static_cast<int>(std::lround(std::max(0.0, w) * dpiX / TWIPS_PER_INCH)),
                 static_cast<int>(std::lround(std::max(0.0, h) * dpiY / TWIPS_PER_INCH)));
}

void MapTraceFrame::SetControls(const QList<QWidget*>& controls) {
    if (hasControls_) return;
    mGrayOut.Controls(controls);
    hasControls_ = true;
}

void MapTraceFrame::Open() {
    // A new watcher starts settled when the ignition is on already.
    mIgnWatcher = std::make_unique<IgnOnOffWatcher>([] { return Comms_IsIgnitionOn(); });
    if (mIgnWatcher->State() == IGNITION_OFF) mGrayOut.GrayOut();
    mMonitoringConfigured = false;
}

MapTraceFrame::Tick MapTraceFrame::Begin(const std::function<bool()>& configure, QByteArray& record) {
    record.clear();
    if (Comms_LongOperationActive()) return Tick::Skip;
    t0_ = Now();
    if (IgnitionState() != IGNITION_ON_SETTLED) {
        mMonitoringConfigured = false;
        mGrayOut.GrayOut();
        return Tick::NoData;
    }
    mGrayOut.UngrayOut();
    if (IgnitionState() == IGNITION_ON_SETTLED && !mMonitoringConfigured && configure) mMonitoringConfigured = configure();
    if (!mMonitoringConfigured) return Tick::NoData;
    record = DataLog_ReadSample();
    return record.isEmpty() ? Tick::NoData : Tick::Record;
}

int16_t MapTraceFrame::NextIntervalMs() const { return Misc_NextTimerIntervalMs(Now() - t0_, TRACE_PERIOD); }
