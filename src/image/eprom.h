#pragma once
// One ECU EPROM image in memory: the working image that the tabs read and edit
// and that goes to the PEM, the copy as last loaded or saved, the image's
// identity (variant, and from it ECU type, creator, size and place in a PEM),
// the per-variant address tables, the two patch lists, and the file name and
// format. Every module reads and writes images only through this class.
//
// Word byte order belongs to the image: words of a stock-layout image (creator
// 1) are stored high byte first, those of the maker's layout (creator 2) low
// byte first. Nothing global changes how an image's words are read or written.

#include "shared/file_save.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

// ImageVariant: the identity of an image, set by identification.
inline constexpr int16_t IMAGEVARIANT_NONE = 0;
inline constexpr int16_t IMAGEVARIANT_LH_TYPE_A = 1;
inline constexpr int16_t IMAGEVARIANT_LH_TYPE_C = 2;
inline constexpr int16_t IMAGEVARIANT_LH23 = 3;
inline constexpr int16_t IMAGEVARIANT_EZK_TYPE_A = 4;
inline constexpr int16_t IMAGEVARIANT_EZK = 5;
inline constexpr int16_t IMAGEVARIANT_LH22_USA = 6;
inline constexpr int16_t IMAGEVARIANT_LH22_EURO = 7;
inline constexpr int16_t IMAGEVARIANT_EZF = 8;

// ECUType
inline constexpr int16_t ECUTYPE_NONE = 0;
inline constexpr int16_t ECUTYPE_LH23 = 1;
inline constexpr int16_t ECUTYPE_EZK = 2;
inline constexpr int16_t ECUTYPE_LH22 = 3;
inline constexpr int16_t ECUTYPE_EZF = 4;

// ECUFunction
inline constexpr int16_t ECUFUNCTION_NONE = 0;
inline constexpr int16_t ECUFUNCTION_FUEL = 1;
inline constexpr int16_t ECUFUNCTION_IGNITION = 2;

// ImageCreator: the stock code layout, or the maker's own layout.
inline constexpr int16_t IMAGECREATOR_STOCK = 1;
inline constexpr int16_t IMAGECREATOR_QVLC = 2;

// EPROMFileFormat
inline constexpr int16_t EPROMFILEFORMAT_NONE = 0;
inline constexpr int16_t EPROMFILEFORMAT_27C32 = 1;
inline constexpr int16_t EPROMFILEFORMAT_27C128 = 2;
inline constexpr int16_t EPROMFILEFORMAT_27C256 = 3;
inline constexpr int16_t EPROMFILEFORMAT_27C512 = 4;

// Sizes of the tables.
inline constexpr int16_t EPROM_ADDRESS_IDS = 160;
inline constexpr int16_t EPROM_VARIABLE_IDS = 20;
inline constexpr int16_t EPROM_BITVARIABLE_IDS = 16;
inline constexpr int16_t EPROM_MAP_IDS = 50;
inline constexpr int32_t EPROM_PATCH_LIST_LENGTH = 18;

// The fixed text a saved image carries at 0x31C2..0x31DE (written only where
// those bytes are all 0xFF), and where it goes.
inline constexpr const char EPROM_SIGNATURE[] = "Brightmoor EPROM image editor";
inline constexpr int32_t EPROM_SIGNATURE_ADDRESS = 0x31C2;
inline constexpr int32_t EPROM_SIGNATURE_LENGTH = 29;
static_assert(sizeof(EPROM_SIGNATURE) - 1 == EPROM_SIGNATURE_LENGTH);

// Messages of LoadFromFile.
inline constexpr const char* EPROM_MSG_OPEN_FAILED = "Failed to open file";
inline constexpr const char* EPROM_MSG_UNRECOGNIZED_FORMAT = "Unrecognized file format";
inline constexpr const char* EPROM_MSG_READ_ERROR = "Error when reading file";

class EPROMCodeChange;
class RunningPEMCheck;
struct ImageRange;

// LH23O2Mode: the O2 sensor mode of an LH 2.3 image.
inline constexpr int32_t LH23O2MODE_FORCED_OFF = 0;
inline constexpr int32_t LH23O2MODE_FORCED_ON = 1;
inline constexpr int32_t LH23O2MODE_CODING_PLUG = 2;

class EPROM {
public:
    // A new image: 16384 bytes of 0xFF, not recognised, no tables, no file.
    EPROM();

    // ---- identity ----
    // True when every byte is 0xFF (an image of no bytes counts as empty).
    bool IsEmptyImage() const;
    // Display name of the variant; "" when not recognised.
    QString GetName() const;
    // The variant's revision byte; 0 for variants without one.
    int16_t GetRevision() const;
    // "Standard MAF", "RangeMAF", "TPS", "MAP" or "" (LH 2.3 and EZK images only).
    QString LH23EZK_GetMAFType() const;
    int16_t GetCreator() const;
    int16_t GetECUType() const;
    int16_t GetECUFunction() const;
    // EZK images: the base-map set name stored at 0x3FE6 ("S4", "GT", ...); "" otherwise.
    QString GetBaseMapsName() const;
    int16_t GetImageVariant() const { return imageVariant_; }
    // Bytes of the image that the variant defines (16384, 4096 or 2048).
    int32_t GetImageSize() const { return imageSize_; }
    // Position of the image inside the 16 kB window of a PEM.
    int32_t GetPEMOffset() const { return pemOffset_; }
    // This image's word byte order: True when its words are stored high byte
    // first (stock layout). Live words read from this image's ECU arrive in
    // the opposite order: pass it to Misc_MakeWord(a, b, byteOrder).
    bool GetByteOrder() const;
    // The working image, read-only (for whole-image comparisons and transfers).
    const QByteArray& GetImage() const { return image_; }
    // True once a change of several writes failed and its PEM could not be
    // confirmed as put back (see eprom_code_change.h), or an upload into
    // that PEM was cut short: the PEM of this image's ECU may hold part of
    // that change. The mark is the PEM's, whatever image is open
    // (pem_partial_change.h); cleared when an image is next uploaded into
    // that PEM whole.
    bool PEMHoldsPartialChange() const;

    // ---- address tables ----
    // Image address of parameter, map or axis id 1..160; 0 where the variant has none or the id is outside.
    int32_t GetEPROMAddress(int16_t id) const;
    // ECU RAM address of live variable id 1..20; 0 where none.
    int32_t GetVariableAddress(int16_t id) const;
    // Bit number of bit variable id 1..16 (low 16 bits, signed); 0 where none.
    int16_t GetBitVariableNumber(int16_t id) const;
    // The RAM byte (0x20 + bit / 8) that holds bit variable id, and the bit's mask in it.
    void GetBitVariableAddress(int16_t id, uint8_t& address, uint8_t& mask) const;

    // ---- bytes, words and blocks ----
    // The byte at addr; 0xFF outside the image.
    uint8_t ReadByte(int32_t addr) const;
    // Stores value at addr and, while live update is on, sends it to the
    // running PEM. False when addr is outside the image (nothing stored or
    // sent) or when the send failed (the image keeps the new byte).
    bool WriteByte(int32_t addr, uint8_t value);
    // Sends the bytes to the running PEM while live update is on, then stores
    // them from addr on. Returns the send result, True with live update off. A
    // block not wholly inside the image is refused: nothing sent or stored, False.
    bool WriteBlock(int32_t addr, const QByteArray& bytes);
    // Sends the bytes to the fuel ECU's running PEM at addr whatever the
    // switch, stores them, and reports "Addr=<hex> len=<n> OK|FAILED time=<ms> ms" CR LF.
    QString WriteBlockDebug(int32_t addr, const QByteArray& bytes);
    // The word at addr and addr + 1 in this image's byte order (0..65535).
    int32_t ReadWord(int32_t addr) const;
    // Stores the low 16 bits of w in this image's byte order and sends both
    // bytes as one block while live update is on. Refused (False) unless both
    // bytes lie inside the image; otherwise as WriteByte.
    bool WriteWord(int32_t addr, int32_t w);

    // ---- maps 1..50, axes and axis points ----
    // The raw cell value; 0 for an unknown map id.
    int32_t ReadMapCell(int16_t map, int16_t x, int16_t y) const;
    // Stores the raw cell value through WriteByte/WriteWord. Refused (False,
    // nothing written) when the map has no address in this image, the cell
    // position is negative or past a reversed map's start, the map's header
    // counts are impossible (CheckMapHeaders), or the cell lies outside the
    // map's place or the image.
    bool WriteMapCell(int16_t map, int16_t x, int16_t y, int32_t value);

    // Image contents are untrusted: where a map's cells lie behind inline
    // axis headers (the header maps of LH 2.3 images in the stock layout;
    // every map but the three main fuel maps in the maker's layout), the
    // point counts in those headers place and size its cells. Counts whose
    // headers and cells run past the map's place are impossible. The place
    // of a map runs from its address to the next address this image's
    // tables or fixed fields know (the next map, parameter or axis, the
    // identification), or to the image end.
    struct MapHeaderCheck {
        bool possible = true;
        // The x points whose cells in the first row lie within the place
        // (the whole x count when the counts are possible).
        int16_t columnsInPlace = 0;
    };
    // Maps without inline headers, and map ids outside 1..50, are possible.
    MapHeaderCheck CheckMapHeaders(int16_t map) const;
    // The maps 1..50 of this image whose header counts are impossible, in
    // map order: checked on the image as it is now, e.g. right after a load.
    std::vector<int16_t> MapsWithImpossibleHeaders() const;
    int16_t GetMapXAxisWidth(int16_t map) const;
    uint8_t GetMapXAxisPoint(int16_t map, uint8_t i) const;
    int16_t GetMapYAxisWidth(int16_t map) const;
    uint8_t GetMapYAxisPoint(int16_t map, uint8_t i) const;
    uint8_t LH_GetRPMAxisPoint(int16_t i) const;
    int32_t LH_GetMAFAxisPoint(int16_t i) const;
    int32_t EZF_GetLoadAxisPoint(int16_t i) const;
    int32_t EZK_GetRPMAxisPoint_Bosch(int16_t axis, int16_t i) const;
    int32_t GetEZKRPMAxisPoint_QVLC(int16_t axis, int16_t i) const;
    int32_t EZK_GetRPMAxisPoint(int16_t axis, int16_t i) const;
    int32_t EZF_GetRPMAxisPoint(int16_t i) const;
    uint8_t EZF_GetAirTempAxisPoint(int16_t axis, int16_t i) const;
    uint8_t EZF_GetCoolantTempAxisPoint(int16_t axis, int16_t i) const;
    // The map's image address (its address-table entry); 0 when none.
    int32_t GetMapAddr(int16_t map) const;

    // ---- files ----
    // Reads an EPROM file of 4, 16, 32 or 64 kB; "" on success, else the
    // message. A failed load changes nothing in the object.
    QString LoadFromFile(const QString& name);
    // Takes the bytes as the image (no file); always "".
    QString LoadFromArray(const QByteArray& bytes);
    // Writes the image in file form as an EPROM file of the format (0: the
    // image's own format, or 27C256 when it has none). The old file is
    // replaced only by a complete new one. A failure, with its reason (object
    // and disk unchanged), for an empty name, an unknown format, a chip that
    // does not hold a whole number of images, or any create, write or rename
    // error.
    SaveResult SaveToFile(const QString& name, int16_t format = 0);
    // Filter text of the save dialog.
    QString GetFileDialogFormats() const;
    int16_t GetDefaultSaveFormat() const;
    int16_t FileDialogFormat2FileFormat(int16_t index) const;
    int16_t FileFormat2FileDialogFormat(int16_t format) const;
    // True when the image differs from the copy as last loaded or saved.
    bool HasBeenModified() const;
    QString GetFileName() const { return fileName_; }
    int16_t GetFileFormat() const { return fileFormat_; }
    static QString GetFileFormatName(int16_t format);

    // ---- transfers to and from the box and the PEMs ----
    // Each returns "" on success, else the message to show. A download reads
    // the whole 16 kB window first and changes the object only when every
    // block arrived: it then holds the window's image (identified, cut to the
    // variant's size, no file name, file format 0, image and saved copy
    // equal); a failed download leaves the object as it was.

    // The box's own image memory (no command of the program asks for it).
    QString LoadFromEmulator();
    // The PEM of the running ECU ecu (PEMTarget: 1 LH, 2 EZK).
    QString LoadFromECU_Running(int16_t ecu);
    // The PEM of ECU ecu while the box holds it after the scan at
    // ignition-on; the PEM is left selected.
    QString LoadFromECU_Initiation(int16_t ecu);
    // Puts the image into the PEM of its ECU: asks for the ignition to be
    // switched off, waits for the ECUs to power down, asks for it to be
    // switched on while the box scans for the PEM, offers a PEM firmware
    // upgrade when the PEM's is older than required, writes the image in
    // 64-byte blocks and reads every block back: blocks that differ are
    // written once more, and a second difference fails the upload. After a
    // failure once blocks have gone in, the PEM holds an incomplete image:
    // the PEM is marked (PEMHoldsPartialChange), the message says so and an
    // upload again is offered at once. However it ends, the box ends its
    // scan and hands the PEM back to its ECU; where the box never confirms
    // that, the user is told that the ECU may not run and to switch the
    // ignition off and on (in the message of a failure; after an upload that
    // went through, which still counts as done, in a message of its own).
    // With live update off nothing is sent and "" returned. Changes nothing
    // in the object.
    QString LoadToEmulator();

    // ==================================================================
    // ---- version upgrade (eprom_upgrade.cpp) ----
    // An image made by an earlier release carries older program code around
    // the user's calibration. The upgrade copies the code areas of the
    // current base image of the same kind and MAF type into it and keeps the
    // maps and parameters.
public:
    // Where an image's revision stands against the current code of its kind.
    enum class RevisionCheck {
        None,     // no current revision for this kind (not checked)
        Current,  // equal to the current revision
        Older,    // below it: offer the upgrade
        Newer,    // above it: made by a later release, refuse
    };
    // The current revision of an ECU type and MAF type: LH 2.3 8 (MAF kinds),
    // 9 (TPS), 10 (MAP); EZK 9, 10, 11. 0 when there is none (no check).
    static int16_t CurrentRevision(int16_t ecuType, const QString& mafType);
    // The base image that upgrades an image of this ECU type and MAF type:
    // "QVL_D", "QVL_D-RANGEMAF", "QVL_D-TPS-GT", "QVL_D-MAP", "EZK_D-S4",
    // "EZK_D-S4-RANGEMAF", "EZK_D-TPS-GT", "EZK_D-MAP"; "" when none.
    static QString UpgradeBaseImageName(int16_t ecuType, const QString& mafType);
    // This image's current revision (0: not checked). Images of the maker's
    // own layout are never checked: stock code would not fit their maps.
    int16_t GetCurrentRevision() const;
    RevisionCheck CheckRevision() const;
    // The base image this image is upgraded from ("" when none).
    QString GetUpgradeBaseImageName() const;
    // The whole upgrade: loads this image's base image with
    // Misc_LoadBaseImage and runs UpgradeVersion, re-laying out the EZK maps
    // when the base is a RangeMAF one. An LH 2.3 image with the enhanced idle
    // controller keeps it: its area comes from "QVL_D-ISV" with the image's
    // own parameters. "" on success, else
    // "Upgrading of the EPROM image failed" with the image unchanged.
    QString UpgradeFromBaseImage();
    // Copies the code areas of newBase (the current base image of the same
    // ECU type, loaded with LoadFromArray) into this image; for EZK images
    // whose code is already current only adds the cylinder-trim code. The
    // bytes go straight into the image: nothing reaches a PEM and the saved
    // copy stays, so the image counts as modified. The upgraded image is
    // identified again. False, with nothing changed, when the base is not a
    // recognised image of this image's ECU type or this image cannot be
    // upgraded (not LH 2.3 or EZK, the maker's layout, shorter than 16 kB).
    bool UpgradeVersion(const EPROM& newBase, bool relayoutMaps);

private:
    // True when addr is one of this image's address-table entries 36, 40 to 43
    // (EZK parameters kept through an upgrade); an empty entry protects nothing.
    bool IsProtectedAddress(int32_t addr) const;
    // Re-lays out the 256-byte map at base for a halved load scale: rows 0, 2,
    // ..., 14 into rows 0 to 7, and row 15 into each of rows 8 to 15.
    void ShiftMapRows(int32_t base);
    // ShiftMapRows on the three main EZK ignition maps.
    void RelayoutEZKMaps();
    // An EZK image of revision 6 whose maps were already laid out for the
    // RangeMAF load scale (0xCC at 0x12C0).
    bool EZK_HasRangeMAFLayout() const;
    // ---- end of version upgrade ----
public:
    // ==================================================================
    // ==== fuel-injection parameters and code switches ====
    // Callers use these on LH 2.3 images (LH22_ ones on LH 2.2 images). Every
    // setter returns False when it refuses (an image of another kind or code
    // layout, an address-table entry of 0, an index or value out of range, the
    // code it changes not found) or when a write did not reach the running PEM.
    // A setter of several writes is all or nothing: on the first failed write
    // it stops and puts the bytes it wrote back (see eprom_code_change.h). A
    // setter of one write keeps the new byte in the image, as WriteByte does.
    bool LH22_EnableO2Loop(bool on);
    bool LH22_IsO2LoopEnabled() const;
    // An LH 2.3 image in the stock code layout: the fixed code addresses
    // hold, so the setters of code switches and fixed-address settings can
    // act (they refuse on every other image).
    bool HasStockLH23Code() const;
    // The fixed idle-valve pulse width (0..3840 = 0..100 %); an erased or
    // larger stored value reads as 1920.
    int16_t LH23_GetFixedISVPW() const;
    // Stores w (0..3840; 1920 is stored as FF FF), and into the code while
    // the fixed idle valve is on.
    bool LH23_SetFixedISVPW(int32_t w);
    bool LH23_IsFixedISVPWEnabled() const;
    bool LH23_EnableFixedISVPW(bool on);
    // Where the fixed idle valve lives: its code switch (opcode, low byte,
    // one byte left alone, opcode, high byte; 4 bytes lower on "MAP" and
    // "TPS" images) and its stored width (high byte, low byte). For a caller
    // that must put them back exactly as they were, as raw bytes.
    int32_t LH23_GetFixedISVCodeAddress() const;
    int32_t LH23_GetFixedISVPWAddress() const;
    bool LH23_IsFixedInjPWEnabled() const;
    // Pulse width 0..65535 in 2.67 us ticks; only while the fixed pulse is on
    // (otherwise nothing is written and the result is True).
    bool LH23_SetFixedInjPW(int32_t w);
    int32_t LH23_GetFixedInjPW() const;
    // Nothing happens (True) when the fixed pulse already is as asked.
    bool LH23_EnableFixedInjPW(bool on, int32_t pw, uint8_t interval);
    // Interval in half revolutions; only while the fixed pulse is on.
    bool LH23_SetFixedInjInterval(uint8_t v);
    int32_t LH23_GetFixedInjInterval() const;
    int32_t LH23_GetISVTPSCompensationZeroCalibration() const;
    bool LH23_SetISVTPSCompensationZeroCalibration(int32_t w);
    uint8_t LH23_GetISVTPSCompensationRate() const;
    bool LH23_SetISVTPSCompensationRate(uint8_t v);
    // Inverse deceleration enrichment, found once per object by its code
    // patterns; 0 (getters) or False (setters) when the image has no such code.
    uint8_t LH23_IDE_GetDuration() const;
    bool LH23_IDE_SetDuration(uint8_t d);
    // True when the image holds all three code patterns of the enrichment.
    bool LH23_IDE_IsPresent() const;
    // Amount i, 0..15, of the enrichment table.
    uint8_t LH23_IDE_GetAmount(int32_t i) const;
    bool LH23_IDE_SetAmount(int32_t i, uint8_t v);
    bool LH23_FuelCutOffUnderDecel() const;
    bool LH23_EnableFuelCutOffUnderDecel(bool on);
    // O2-loop boundaries of fuel-map column i (0..15): lower 0..15, upper
    // 1..16; 0 for a column outside. The setters limit v to those ranges.
    int32_t LH23_GetO2ActivationThresholdLow(int32_t i) const;
    int32_t LH23_GetO2ActivationThresholdHigh(int32_t i) const;
    bool LH23_SetO2ActivationThresholdLow(int32_t i, int32_t v);
    bool LH23_SetO2ActivationThresholdHigh(int32_t i, int32_t v);
    // LH23O2MODE_*; every byte pattern but the two forced ones reads as 2.
    int32_t LH23_GetO2Mode() const;
    bool LH23_SetO2Mode(int32_t mode);

    // ==== idle-controller code area (LH 2.3, stock code layout) ====
    // Puts in / takes out the detour that makes the running ECU skip the
    // controller area while it is rewritten. The overloads taking a change
    // join a larger change (the idle-controller exchange).
    bool LH23_DisableIdleController();
    bool LH23_DisableIdleController(EPROMCodeChange& change);
    bool LH23_EnableIdleController();
    bool LH23_EnableIdleController(EPROMCodeChange& change);
    int32_t LH23_GetIdleControllerStartAddress() const;
    int32_t LH23_GetIdleControllerParametersAddress() const;
    int32_t LH23_GetIdleControllerEndAddress() const;
    // The enhanced controller's version byte; 0xFF reads as 1.
    int32_t LH23_GetCustomIdleControllerVersion() const;
    int32_t LH23_GetCustomIdleControllerVersionAddress() const;
    // True when 8 erased bytes in a row lie in 0x11B6..0x1F80.
    bool LH23_HasCustomIdleController() const;
    // Carries this image's enhanced-controller parameters (0x1750..0x177F)
    // into area, a whole image holding a newer enhanced controller: the
    // settings a newer version added take area's own defaults, and the
    // version byte stays area's. False, area unchanged, when area is too
    // short to hold the controller.
    bool LH23_KeepIdleControllerParameters(QByteArray& area) const;

    // ==== RangeMAF and SurgeMAF map builders ====
    // Refused (False, nothing written) unless the image is of the builder's
    // ECU type in the stock layout with every address-table entry it uses
    // (the Can... tests); otherwise one change of the running ECU, all or
    // nothing (EPROMCodeChange), False when it did not go through.
    bool LH23_MakeRangeMAF();
    bool LH22_MakeRangeMAF();
    bool LH23_MakeSurgeMAF();
    bool LH23_CanMakeRangeMAF() const;
    bool LH22_CanMakeRangeMAF() const;
    bool LH23_CanMakeSurgeMAF() const;

    // ==== ignition parameters and load-signal scaling ====
    // RPM compensation (-128..127) of the EZK RPM axis 2 interval holding rpm.
    int16_t EZK_GetRPMCompensation(int16_t rpm) const;
    bool EZK_IsWOTIgnored() const;
    // Refused when the option byte holds neither known value.
    bool EZK_SetWOTIgnored(bool on);
    // Load-signal scaling in 22nds (22 = stock); the setters take 1..22.
    int32_t LH23_GetLoadSignalScaling() const;
    bool LH23_SetLoadSignalScaling(int32_t v);
    int32_t EZK_GetLoadSignalScaling() const;
    // Rewrites the 53 load bytes, one progress step after every fifth from
    // the second on (eleven in all).
    bool EZK_SetLoadSignalScaling(int32_t v);
    // The same writes as part of a larger change, which the caller finishes
    // (or reverts); False when refused (nothing written) or a write failed.
    bool LH23_SetLoadSignalScaling(int32_t v, EPROMCodeChange& change);
    bool EZK_SetLoadSignalScaling(int32_t v, EPROMCodeChange& change);
    // An EZK image in the stock code layout: the settings at fixed addresses
    // in its program (and the maps at their fixed places) can be changed.
    bool HasStockEZKCode() const;

private:
    friend struct EPROMTestAccess;

    struct MapInfo {
        int32_t address = 0;    // address-table entry of the map
        int32_t cellBytes = 0;  // W: 1 or 2
        int32_t axes = 0;       // A: inline axis headers
    };

    // identification
    void ResizeImage(int32_t n);
    QByteArray ReadString(int32_t addr, int32_t n) const;
    void IdentifyImage();
    void SetIdentityFromVariant();
    static int32_t ScaleLoadByte(int32_t b, double factor);
    void InitTables();

    // byte access
    uint8_t ByteAt(int64_t addr) const;
    int32_t WordAt(int64_t addr) const;
    bool InImage(int64_t addr, int64_t length) const;
    bool SendToECU(int32_t addr, const QByteArray& bytes) const;
    int32_t FindPattern(const std::vector<int32_t>& pattern) const;

    // maps
    MapInfo GetMapInfo(int16_t map) const;
    int64_t MapCellAddress_Bosch(int16_t map, const MapInfo& info, int32_t x, int32_t y) const;
    int64_t MapCellAddress_QVLC(int16_t map, const MapInfo& info, int32_t x, int32_t y) const;
    int32_t ReadMapCell_Bosch(int16_t map, int16_t x, int16_t y) const;
    int32_t ReadMapCell_QVLC(int16_t map, int16_t x, int16_t y) const;
    bool WriteMapCell_Bosch(int16_t map, int16_t x, int16_t y, int32_t value);
    bool WriteMapCell_QVLC(int16_t map, int16_t x, int16_t y, int32_t value);
    bool WriteCell(int64_t cell, int32_t cellBytes, int32_t value);
    int16_t GetMapXAxisWidth_Bosch(int16_t map) const;
    int16_t GetMapXAxisWidth_QVLC(int16_t map) const;
    uint8_t GetMapXAxisPoint_Bosch(int16_t map, uint8_t i) const;
    uint8_t GetMapXAxisPoint_QVLC(int16_t map, uint8_t i) const;
    int16_t GetMapYAxisWidth_Bosch(int16_t map) const;
    int16_t GetMapYAxisWidth_QVLC(int16_t map) const;
    uint8_t GetMapYAxisPoint_Bosch(int16_t map, uint8_t i) const;
    uint8_t GetMapYAxisPoint_QVLC(int16_t map, uint8_t i) const;
    uint8_t HeaderAxisPoint(int64_t header, uint8_t i) const;
    // Whether the map's cells lie behind inline axis headers in this image.
    bool HasInlineHeaders(int16_t map) const;
    int64_t MapCellAddress(int16_t map, const MapInfo& info, int32_t x, int32_t y) const;
    // The end (exclusive) of the place of whatever starts at addr: the next
    // address this image's tables or fixed fields know, or the image end.
    int64_t PlaceEnd(int64_t addr) const;
    uint8_t LH_GetRPMAxisPoint_Bosch(int16_t i) const;
    uint8_t LH_GetRPMAxisPoint_QVLC(int16_t i) const;
    int32_t LH_GetMAFAxisPoint_Bosch(int16_t i) const;
    int32_t LH_GetMAFAxisPoint_QVLC(int16_t i) const;
    int32_t EZFAxisPoint(int64_t start, int32_t i) const;

    // files
    static void ApplyPatchList(const std::array<int32_t, EPROM_PATCH_LIST_LENGTH>& list, QByteArray& buffer);
    void ApplyWorkingPatches();
    static bool AddSignature(QByteArray& buffer);
    void ApplyFilePatches(QByteArray& fileImage) const;
    void ReapplyWorkingPatches();

    // transfers
    QString LoadToPEM();
    QString LoadToDevice();
    void ExtractSubImage();
    void TakeDownload(const QByteArray& window);
    // ==== parameter accessors and code changes ====
    friend class EPROMCodeChange;
    // The check open on this image notes every range sent to its running
    // PEM (running_pem_check.h). A copy of the image belongs to no check.
    friend class RunningPEMCheck;
    struct SendLog {
        std::vector<ImageRange>* ranges = nullptr;
        SendLog() = default;
        SendLog(const SendLog&) {}
        SendLog& operator=(const SendLog&) { return *this; }
    };
    SendLog sendLog_;
    // Stores bytes in the image only (a change putting bytes back once the
    // running PEM no longer answers).
    void StoreBytes(int32_t addr, const QByteArray& bytes);
    // Whether writes to this image go on to the PEM of its running ECU now.
    bool ReachesRunningPEM() const;
    int32_t FixedISVCodeOffset() const;
    int32_t IDEAddress(int32_t which) const;
    // Remembered IDE pattern addresses: 0 not searched, -1 not found.
    mutable std::array<int32_t, 3> ideAddresses_{};

    std::array<int32_t, EPROM_PATCH_LIST_LENGTH> workingPatches_{};
    std::array<int32_t, EPROM_PATCH_LIST_LENGTH> filePatches_{};
    std::array<int32_t, EPROM_ADDRESS_IDS> addressTable_{};
    std::array<int32_t, EPROM_VARIABLE_IDS> variableTable_{};
    std::array<int32_t, EPROM_BITVARIABLE_IDS> bitVariableTable_{};
    int32_t imageSize_ = 16384;
    QByteArray image_;
    QByteArray saved_;
    QString fileName_;
    int32_t pemOffset_ = 0;
    int16_t fileFormat_ = EPROMFILEFORMAT_NONE;
    int16_t imageVariant_ = IMAGEVARIANT_NONE;
};
