/*
 * Describes the fuel and ignition images in words: the title, each side's type, format and
 * connection, a warning where the two do not match, and notes on their PEMs. EPROMInfo_Describe
 * puts an empty EPROM in place of an absent image, then passes both sides through the same helpers
 * and gathers the results in one EPROMInfo. The images are only read.
 */
#include "shell/eprom_info.h"

#include "image/eprom.h"
#include "image/pem_give_back.h"
#include "image/pem_partial_change.h"
#include "shared/ecu_enabled.h"
#include "shared/file_names.h"
#include "shared/services.h"

#include <QStringList>

namespace {

// The image's name, with its revision unless that is 0 or 255 (none stored).
QString typeText(const EPROM& e) {
    QString text = e.GetName();
    const int16_t revision = e.GetRevision();
    // Revision 3 adds " (Rev 3)" to the name.
    if (revision != 0 && revision != 255) text += QStringLiteral(" (Rev ") + QString::number(revision) + QStringLiteral(")");
    return text;
}

// The comma belongs to the result, so an image without a sensor type can be appended as it is and
// leaves no stray separator.
QString sensorText(const EPROM& e) {
    const QString maf = e.LH23EZK_GetMAFType();
    return maf.isEmpty() ? QString() : QStringLiteral(", ") + maf + QStringLiteral(" sensor");
}

// The connection of the image's ECU type; for an image of no type, that of
// each ECU type this side could hold, or "None".
QString connectionText(const EPROM& e, int16_t typeA, const char* nameA, int16_t typeB, const char* nameB) {
    // A known type gives the bare connection, without the ECU's name in front. Otherwise each
    // enabled type is named: with only typeA enabled through a PEM, the text is nameA followed by
    // the PEM wording.
    const int16_t type = e.GetECUType();
    if (type != ECUTYPE_NONE) return EPROMInfo_ConnectionText(Misc_IsECUEnabled(type));
    auto part = [](int16_t t, const char* name) {
        const int32_t mode = Misc_IsECUEnabled(t);
        // Empty and not "None" for a type not enabled, so that it drops out of the joined text.
        return mode != ECU_NOT_ENABLED ? QString::fromLatin1(name) + EPROMInfo_ConnectionText(mode) : QString();
    };
    const QString a = part(typeA, nameA);
    const QString b = part(typeB, nameB);
    // Where a comma is not needed at least one part is empty, so a + b is the other part, or empty
    // when neither is enabled.
    QString text = !a.isEmpty() && !b.isEmpty() ? a + QStringLiteral(", ") + b : a + b;
    if (text.isEmpty()) text = QStringLiteral("None");
    return text;
}

}  // namespace

QString EPROMInfo_ConnectionText(int32_t mode) {
    switch (mode) {
    case ECU_NOT_ENABLED: return QStringLiteral("None");
    case ECU_VIA_PEM: return QStringLiteral("PEM (Programmable EPROM Module) only allowable");
    // A mode other than the two above shows as unknown and does not pass for one of them.
    default: return QStringLiteral("???");
    }
}

EPROMInfo EPROMInfo_Describe(const EPROM* fuelImage, const EPROM* ignitionImage) {
    // Either pointer may be null. This object must outlive f and i, which may refer to it, and it
    // spares the calls below a null check.
    const EPROM none;
    const EPROM& f = fuelImage ? *fuelImage : none;
    const EPROM& i = ignitionImage ? *ignitionImage : none;
    EPROMInfo info;
    auto& field = info.fields;

    // The title grows in a fixed order, program, fuel file, ignition file; an image without a file
    // name adds nothing.
    info.title = QString::fromLatin1(APP_TITLE);
    field[EPROMINFO_FUEL_FILE] = f.GetFileName();
    if (!field[EPROMINFO_FUEL_FILE].isEmpty())
        info.title += QStringLiteral(" - ") + Misc_FileNameFromPath(field[EPROMINFO_FUEL_FILE]);
    field[EPROMINFO_IGNITION_FILE] = i.GetFileName();
    if (!field[EPROMINFO_IGNITION_FILE].isEmpty())
        info.title += QStringLiteral(" - ") + Misc_FileNameFromPath(field[EPROMINFO_IGNITION_FILE]);

    field[EPROMINFO_FUEL_TYPE] = typeText(f) + sensorText(f);
    field[EPROMINFO_FUEL_FORMAT] = EPROM::GetFileFormatName(f.GetFileFormat());
    field[EPROMINFO_FUEL_CONNECTION] = connectionText(f, ECUTYPE_LH23, "LH 2.3: ", ECUTYPE_LH22, "LH 2.2: ");

    const QString maps = i.GetBaseMapsName();
    // The ignition side names its base maps between the revision and the sensor.
    field[EPROMINFO_IGNITION_TYPE] =
        typeText(i) + (maps.isEmpty() ? QString() : QStringLiteral(", ") + maps + QStringLiteral(" maps")) +
        sensorText(i);
    field[EPROMINFO_IGNITION_FORMAT] = EPROM::GetFileFormatName(i.GetFileFormat());
    field[EPROMINFO_IGNITION_CONNECTION] = connectionText(i, ECUTYPE_EZK, "EZK: ", ECUTYPE_EZF, "EZF: ");

    const QString fuelMAF = f.LH23EZK_GetMAFType();
    const QString ignitionMAF = i.LH23EZK_GetMAFType();
    // One warning at most, the sensor types first: the load axis settings are compared only when
    // the sensor types agree or a side has none. The ECU types are tested before the scalings, so
    // those are read only from an EZK and an LH 2.3 image.
    if (!fuelMAF.isEmpty() && !ignitionMAF.isEmpty() && fuelMAF != ignitionMAF) {
        field[EPROMINFO_WARNING] = QStringLiteral("Warning! Mismatched LH and EZK PEM file types (") + fuelMAF +
                                   QStringLiteral(" vs. ") + ignitionMAF + QStringLiteral(")");
    } else if (i.GetECUType() == ECUTYPE_EZK && f.GetECUType() == ECUTYPE_LH23 &&
               f.LH23_GetLoadSignalScaling() != i.EZK_GetLoadSignalScaling()) {
        field[EPROMINFO_WARNING] = QStringLiteral(
            "Warning! Mismatched EZK engine load axis settings between LH and EZK. Use the 'Ignition parameters' tab "
            "to correct the settings.");
    }

    // A PEM may hold part of a change and keep its ECU from running at once.
    const auto notes = [](int16_t ecuType, const EPROM& loaded) {
        QStringList note{PEMPartial_Note(ecuType, loaded), PEMGiveBack_Note(ecuType)};
        // An empty note would leave a stray line break in the joined text, as in "\n" before a
        // lone second note.
        note.removeAll(QString());
        return note.join(QStringLiteral("\n"));
    };
    // The ECU types are fixed here and not taken from the images, so the notes are asked for even
    // when no image is loaded.
    info.pemPartial[EPROMINFO_FUEL_PEM] = notes(ECUTYPE_LH23, f);
    info.pemPartial[EPROMINFO_IGNITION_PEM] = notes(ECUTYPE_EZK, i);
    return info;
}
