#include "image/pem_partial_change.h"

#include "image/eprom.h"
#include "image/eprom_static.h"
#include "shared/services.h"
#include "shared/settings_health.h"

#include <array>
#include <optional>

namespace {

std::function<void()>& changeHandler() {
    static std::function<void()> handler;
    return handler;
}

// The marks in memory, of the settings store they were read from (its
// Identity): nothing until first read from the settings.
struct Marks {
    int64_t store = 0;
    std::array<std::optional<bool>, 2> pem;
};

Marks& marks() {
    static Marks m;
    return m;
}

// The settings key of the PEM of an ECU type; empty for a type without one.
QString keyOf(int16_t ecuType) {
    switch (ecuType) {
    case ECUTYPE_LH23: return QStringLiteral("LH23");
    case ECUTYPE_EZK: return QStringLiteral("EZK");
    default: return QString();
    }
}

std::optional<bool>* markOf(int16_t ecuType) {
    Marks& m = marks();
    // Another store is other settings, as of another run.
    if (const int64_t store = Services().settings->Identity(); store != m.store) m = Marks{store, {}};
    switch (ecuType) {
    case ECUTYPE_LH23: return &m.pem[0];
    case ECUTYPE_EZK: return &m.pem[1];
    default: return nullptr;
    }
}

// What to do before starting the engine on the marked PEM, called `pem`:
// the image of that ECU loaded again the way the failure messages tell;
// without one, any image for that ECU.
QString advice(int16_t ecuType, const EPROM& loaded, const QString& pem) {
    const QString text = QStringLiteral("Before starting the engine, ");
    if (loaded.GetECUType() != ecuType)
        return text + QStringLiteral("load an image into ") + pem + QStringLiteral(" with File > Open.");
    return text + QStringLiteral("load the image into ") + pem + QStringLiteral(" again: save it with File > Save ") +
           PEMPartial_ECUName(ecuType) + QStringLiteral(" EPROM, then open the saved file with File > Open.");
}

// The image loaded now on the side of the ECU type's PEM, if any.
const EPROM* loadedFor(int16_t ecuType) {
    const std::shared_ptr<EPROM>& image = ecuType == ECUTYPE_EZK ? Module1_IgnitionEPROM : Module1_FuelEPROM;
    return image.get();
}

}  // namespace

bool PEMPartial_IsMarked(int16_t ecuType) {
    std::optional<bool>* mark = markOf(ecuType);
    if (!mark) return false;
    if (!*mark)
        *mark = Services().settings->GetSetting(QString::fromLatin1(PEMPARTIAL_SETTINGS_SECTION), keyOf(ecuType),
                                                QString()) == QLatin1String("1");
    return **mark;
}

void PEMPartial_SetMarked(int16_t ecuType, bool marked) {
    std::optional<bool>* mark = markOf(ecuType);
    if (!mark || PEMPartial_IsMarked(ecuType) == marked) return;
    *mark = marked;
    SettingsStore& settings = *Services().settings;
    const QString section = QString::fromLatin1(PEMPARTIAL_SETTINGS_SECTION);
    QString notStored;
    if (marked) {
        // Not the message every failed settings write may get: the user must
        // hear what this one means for the engine.
        SettingsHealth_ToldByWriter told;
        notStored = settings.SaveSetting(section, keyOf(ecuType), QStringLiteral("1"));
    } else {
        // A clear the settings do not take leaves a mark for the next run:
        // a warning too many, told as any other failed settings write.
        settings.DeleteSetting(section, keyOf(ecuType));
    }
    // A copy: the handler may install another one meanwhile.
    if (const std::function<void()> handler = changeHandler()) handler();
    if (!notStored.isEmpty()) {
        const EPROM none;
        const EPROM* loaded = loadedFor(ecuType);
        SettingsHealth_Show(PEMPartial_NotStoredText(ecuType, notStored, loaded ? *loaded : none));
    }
}

void PEMPartial_SetChangeHandler(std::function<void()> handler) { changeHandler() = std::move(handler); }

void PEMPartial_Reset() { marks() = Marks{}; }

QString PEMPartial_ECUName(int16_t ecuType) {
    switch (ecuType) {
    case ECUTYPE_LH23: return QStringLiteral("LH (fuel)");
    case ECUTYPE_EZK: return QStringLiteral("EZK (ignition)");
    default: return QString();
    }
}

QString PEMPartial_Note(int16_t ecuType, const EPROM& loaded) {
    if (!PEMPartial_IsMarked(ecuType)) return QString();
    return QStringLiteral("The PEM of the ") + PEMPartial_ECUName(ecuType) +
           QStringLiteral(" ECU may hold part of a change. ") + advice(ecuType, loaded, QStringLiteral("it"));
}

QString PEMPartial_NotStoredText(int16_t ecuType, const QString& why, const EPROM& loaded) {
    // What to do stands apart: it is what the user must not miss.
    return QStringLiteral("The PEM of the ") + PEMPartial_ECUName(ecuType) +
           QStringLiteral(" ECU may hold part of a change, but this could not be saved in the settings: ") + why +
           QStringLiteral(". The EPROM page shows it only until the program ends: after a restart nothing will warn "
                          "of it.\r\n\r\n") +
           advice(ecuType, loaded, QStringLiteral("that PEM"));
}
