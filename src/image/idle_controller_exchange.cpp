#include "idle_controller_exchange.h"

#include "comms_long_operation.h"

#include "eprom.h"
#include "eprom_code_change.h"
#include "misc_resources.h"
#include "numbers.h"
#include "services.h"

#include <algorithm>

namespace {

// Where the first enhanced version kept its hysteresis (in its code), and the
// parameters later versions added.
constexpr int32_t V1_HYSTERESIS = 0x1247;
constexpr int32_t HYSTERESIS = 0x175A;
constexpr int32_t HYSTERESIS_MAX = 12;
constexpr int32_t GEAR_FEED_FORWARD = 0x175C;
constexpr int32_t PROPORTIONAL_RATE_UP = 0x1758;
constexpr int32_t PROPORTIONAL_RATE_DOWN = 0x1759;
constexpr int32_t PROPORTIONAL_LIMIT = 0x1757;

uint8_t At(const QByteArray& data, int32_t addr) { return static_cast<uint8_t>(data[addr]); }
void Set(QByteArray& data, int32_t addr, uint8_t v) { data[addr] = static_cast<char>(v); }

// The user's parameter block carried over into the new controller's area.
void KeepParameters(const EPROM& fuel, QByteArray& area, const QByteArray& base) {
    const int32_t versionAt = fuel.LH23_GetCustomIdleControllerVersionAddress();
    const int32_t newVersion = At(area, versionAt);
    const int32_t oldVersion = fuel.LH23_GetCustomIdleControllerVersion();
    for (int32_t a = fuel.LH23_GetIdleControllerParametersAddress(); a <= fuel.LH23_GetIdleControllerEndAddress();
         ++a) {
        Set(area, a, fuel.ReadByte(a));
    }
    if (oldVersion == 1 && newVersion >= 2) {
        Set(area, HYSTERESIS, static_cast<uint8_t>(std::min<int32_t>(fuel.ReadByte(V1_HYSTERESIS), HYSTERESIS_MAX)));
        Set(area, GEAR_FEED_FORWARD, At(base, GEAR_FEED_FORWARD));
    }
    if (oldVersion < 4 && newVersion >= 4) {
        Set(area, PROPORTIONAL_RATE_UP, At(base, PROPORTIONAL_RATE_UP));
        Set(area, PROPORTIONAL_RATE_DOWN, At(base, PROPORTIONAL_RATE_DOWN));
    }
    if (oldVersion < 5 && newVersion >= 5) Set(area, PROPORTIONAL_LIMIT, At(base, PROPORTIONAL_LIMIT));
    Set(area, versionAt, static_cast<uint8_t>(newVersion));
}

bool StockLayoutLH23(const EPROM& e) { return e.GetECUType() == ECUTYPE_LH23 && e.GetCreator() == IMAGECREATOR_STOCK; }

}  // namespace

bool IdleController_Exchange(EPROM& fuel, bool enhanced, bool keepParameters) {
    if (!StockLayoutLH23(fuel)) {
        Misc_MsgBox(QString::fromLatin1(IDLE_EXCHANGE_UNAVAILABLE), MsgButtons::OKOnly);
        return false;
    }
    if (Misc_MsgBox(QString::fromLatin1(IDLE_EXCHANGE_QUESTION), MsgButtons::OKCancel,
                    QString::fromLatin1(APP_TITLE)) != MsgAnswer::OK) {
        return false;
    }

    // The exchange rewrites code of the running ECU block by block; no tab tick
    // may put its own box requests in between.
    LongBoxOperationGuard boxBusy;
    const int32_t start = fuel.LH23_GetIdleControllerStartAddress();
    const int32_t end = fuel.LH23_GetIdleControllerEndAddress();
    Misc_ProgressStart(QString::fromLatin1(IDLE_EXCHANGE_PROGRESS_CAPTION),
                       Num_ToInt32((end - start) / static_cast<double>(IDLE_EXCHANGE_BLOCK) + 3));
    int32_t steps = 0;

    QByteArray area = Misc_LoadBaseImage(QString::fromLatin1(enhanced ? "QVL_D-ISV" : "QVL_D"));
    if (area.size() <= end) {
        Misc_MsgBox(QString::fromLatin1(IDLE_EXCHANGE_UNAVAILABLE), MsgButtons::OKOnly);
        Misc_ProgressEnd();
        return false;
    }
    const QByteArray base = area;
    if (enhanced && keepParameters && fuel.LH23_HasCustomIdleController()) KeepParameters(fuel, area, base);

    EPROMCodeChange change(fuel);
    bool ok = fuel.LH23_DisableIdleController(change);
    if (ok) Misc_ProgressUpdate(++steps);
    for (int32_t a = start; ok && a <= end; a += IDLE_EXCHANGE_BLOCK) {
        const int32_t length = std::min(IDLE_EXCHANGE_BLOCK, end - a + 1);
        ok = change.Block(a, area.mid(a, length), IDLE_EXCHANGE_ATTEMPTS);
        if (ok) Misc_ProgressUpdate(++steps);
    }
    ok = ok && fuel.LH23_EnableIdleController(change);
    // A failed exchange puts every changed byte back, the detour last.
    if (!change.Finish() || !ok) {
        Misc_MsgBox(QString::fromLatin1(IDLE_EXCHANGE_FAILED), MsgButtons::OKOnly, QString::fromLatin1(APP_TITLE));
        Misc_ProgressEnd();
        return false;
    }
    Misc_ProgressEnd();
    return true;
}
