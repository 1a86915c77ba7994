#include "image/pem_partial_change.h"

#include "image/eprom.h"
#include "shared/services.h"

#include <QString>

namespace {

std::function<void()>& changeHandler() {
    static std::function<void()> handler;
    return handler;
}

// The settings key of the PEM of an ECU type; empty for a type without one.
QString keyOf(int16_t ecuType) {
    switch (ecuType) {
    case ECUTYPE_LH23: return QStringLiteral("LH23");
    case ECUTYPE_EZK: return QStringLiteral("EZK");
    default: return QString();
    }
}

}  // namespace

bool PEMPartial_IsMarked(int16_t ecuType) {
    const QString key = keyOf(ecuType);
    if (key.isEmpty()) return false;
    return Services().settings->GetSetting(QString::fromLatin1(PEMPARTIAL_SETTINGS_SECTION), key, QString()) ==
           QLatin1String("1");
}

void PEMPartial_SetMarked(int16_t ecuType, bool marked) {
    const QString key = keyOf(ecuType);
    if (key.isEmpty() || PEMPartial_IsMarked(ecuType) == marked) return;
    SettingsStore& settings = *Services().settings;
    const QString section = QString::fromLatin1(PEMPARTIAL_SETTINGS_SECTION);
    if (marked)
        settings.SaveSetting(section, key, QStringLiteral("1"));
    else
        settings.DeleteSetting(section, key);
    // A copy: the handler may install another one meanwhile.
    if (const std::function<void()> handler = changeHandler()) handler();
}

void PEMPartial_SetChangeHandler(std::function<void()> handler) { changeHandler() = std::move(handler); }
