// Transfers of images between the object and the box: downloads from the
// box's own memory and from a PEM, the upload into the PEM of the image's ECU
// with its ignition sequence and PEM firmware check, the PEM scan at
// ignition-on and the download of both PEMs.
//
// Every operation here holds a LongBoxOperationGuard, so the tab timers that
// tick while its progress and questions are up leave the box alone.

#include "image/eprom.h"
#include "image/eprom_static.h"
#include "image/eprom_transfer.h"
#include "image/pem_give_back.h"
#include "image/pem_partial_change.h"

#include "device/box_protocol.h"
#include "device/box_return.h"
#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "device/firmware.h"
#include "device/pem_block_transfer.h"
#include "shared/ecu_enabled.h"
#include "shared/misc_sleep.h"
#include "shared/services.h"

#include <functional>
#include <optional>
#include <vector>

namespace {

constexpr int32_t kMemoryBlock = 256;
constexpr float kPollPause = 0.1f;
constexpr int32_t kPowerDownSteps = 60;
constexpr int32_t kIgnitionOnPolls = 4;
constexpr float kSettleBeforeSelect = 0.2f;

const char* const kCancelled = "Cancelled by user";
const char* const kConnectionLost = "Connection to ECU lost";
// Before any block went in followed by kCheckAndLoadAgain, afterwards by
// what the PEM holds.
const char* const kIgnitionUnanswered = "The Brightmoor device did not answer whether the ignition is on";
const char* const kCheckAndLoadAgain =
    "Check the connection to the Brightmoor device, then load the image into its PEM again.";
const char* const kReadBackDiffers = "The image read back from the PEM differs from the image sent";
const char* const kIncompleteImage = "the PEM now holds an incomplete image; upload again before starting the engine";
const char* const kBoxNotResponding = "Brightmoor device not responding";
const char* const kAnsweredOutOfTurn =
    "The Brightmoor device answered out of turn twice while the image was read, so what was read may not be what "
    "it holds. Nothing was loaded; try again.";
const char* const kRequiredPemFirmware = "1.00";

QString text(const char* t) { return QString::fromLatin1(t); }

void tell(const QString& message) { Misc_MsgBox(message, MsgButtons::OKOnly, QString::fromLatin1(APP_TITLE)); }

QString pemName(int16_t ecu) {
    if (ecu == PEM_TARGET_FUEL) return QStringLiteral("LH");
    if (ecu == PEM_TARGET_IGNITION) return QStringLiteral("EZK");
    return QString();
}

// The 16 kB window of a PEM (or of the box's memory) read block by block;
// nothing as soon as a block does not come.
std::optional<QByteArray> readWindow(int32_t blockSize, PEMBlockPace pace,
                                     const std::function<QByteArray(int32_t address)>& read) {
    QByteArray window(BOX_PEM_SIZE, static_cast<char>(0xFF));
    PEMProgressPacer bar(pace);
    for (int32_t a = 0; a < BOX_PEM_SIZE; a += blockSize) {
        bar.Next(a / blockSize);
        const QByteArray bytes = read(a);
        if (bytes.size() != blockSize) return std::nullopt;
        window.replace(a, blockSize, bytes);
    }
    return window;
}

// The same window when every block came in the reply of its own request;
// `doubtful` when that could not be made sure of. The box's replies carry no
// command byte: an answer come later than anything the box does may be
// taken for a block's reply of the same length (a block without a CRC over
// its address), and that block's own reply, right behind it, for the next
// block's. Such answers leave stray reports behind on the link: one for each
// reply taken out of turn, the last block's own reply at the latest in front
// of the answer to `sync`, a request of another length, and any report of
// it in the short wait after. A window read while strays showed is read
// again, once; when strays show again, nothing is loaded.
std::optional<QByteArray> readWindowOfOwnReplies(int32_t blockSize, PEMBlockPace pace,
                                                 const std::function<QByteArray(int32_t address)>& read,
                                                 const std::function<void()>& sync, bool& doubtful) {
    doubtful = false;
    for (int pass = 0; pass < 2; ++pass) {
        const int64_t strays = Comms_StrayReplyReports();
        std::optional<QByteArray> window = readWindow(blockSize, pace, read);
        if (!window) return std::nullopt;
        sync();
        Comms_SettleReplies();
        if (Comms_StrayReplyReports() == strays) return window;
    }
    doubtful = true;
    return std::nullopt;
}

// `length` bytes of `bytes` from `from` on; bytes beyond the end read as 0xFF.
QByteArray blockAt(const QByteArray& bytes, int32_t from, int32_t length) {
    QByteArray block = bytes.mid(from, length);
    if (block.size() < length) block.append(QByteArray(length - block.size(), static_cast<char>(0xFF)));
    return block;
}

// A failure text followed, when some ECU may not run, by what gets it running.
QString withMayNotRun(const QString& failure, const BoxHold& left) {
    if (left.Empty()) return failure;
    return failure + (failure.endsWith(u'.') ? QStringLiteral(" ") : QStringLiteral(". ")) + PEMGiveBack_Text(left);
}

// Whether the ignition is on, asked again when the box leaves the question
// unanswered; nothing when it never answers. A lost answer is not "off": a
// running ECU would be taken for one that powered down.
std::optional<bool> askIgnitionOn() { return Comms_AskUntilAnswered(Comms_TryIsIgnitionOn); }

// "Turn ignition OFF" until the box confirms it off. An unanswered poll says
// nothing about the ignition: the next poll asks again, and the user's
// Cancel bounds the wait. False when cancelled.
bool awaitIgnitionOff() {
    Misc_ProgressStart(QStringLiteral("Turn ignition OFF"), 0);
    Misc_ProgressSetCancel(true);
    do {
        Misc_ProgressUpdate(0);
        Misc_Sleep(kPollPause);
    } while (!Misc_ProgressCancelled() && Comms_TryIsIgnitionOn() != std::optional<bool>(false));
    const bool cancelled = Misc_ProgressCancelled();
    Misc_ProgressEnd();
    return !cancelled;
}

enum class PowerDown { Done, Cancelled, IgnitionOnAgain, Unanswered };

// The ignition must stay off for 61 steps of 0.1 s while the ECUs power down.
// Only a confirmed "off" counts a step. A step the box never answers could
// hide an ignition-on and an ECU that starts again, and a box that stays
// silent would keep the wait going: the upload stops there.
PowerDown awaitPowerDown() {
    Misc_ProgressStart(QStringLiteral("Ignition is off. Waiting for ECUs to power down."), kPowerDownSteps);
    Misc_ProgressSetCancel(true);
    for (int32_t step = 0; !Misc_ProgressCancelled() && step <= kPowerDownSteps; ++step) {
        Misc_Sleep(kPollPause);
        Misc_ProgressUpdate(step);
        const std::optional<bool> on = askIgnitionOn();
        if (on != std::optional<bool>(false)) {
            Misc_ProgressEnd();
            return on ? PowerDown::IgnitionOnAgain : PowerDown::Unanswered;
        }
    }
    const bool cancelled = Misc_ProgressCancelled();
    Misc_ProgressEnd();
    return cancelled ? PowerDown::Cancelled : PowerDown::Done;
}

// Offers the built-in PEM firmware when the selected PEM runs an older one.
// Whatever the answer and the outcome, the upload goes on afterwards. False
// when an update ran and failed: the scan it ran may still run.
bool offerPemFirmwareUpgrade(int16_t target, BoxReturnWait& wait) {
    const QString installed = Comms_GetPEMFirmwareVersion();
    const QString required = text(kRequiredPemFirmware);
    if (installed.isEmpty() || !(installed < required)) return true;
    const QString question =
        QStringLiteral("The firmware version on the Programmable EPROM Module is old (installed version is ") +
        installed + QStringLiteral(", required version is ") + required + QStringLiteral("). ") +
        QStringLiteral("The firmware will now be upgraded. Click OK to continue or Cancel to skip upgrade.") +
        QStringLiteral("\r\n\r\n") + QStringLiteral("Warning! Do NOT turn ignition off while the ") +
        QStringLiteral("firmware upgrade is in progress as this may render the EPROM Module unusable!");
    if (Misc_MsgBox(question, MsgButtons::OKCancel, text(APP_TITLE)) != MsgAnswer::OK) return true;
    const bool upgraded = Firmware_UpdatePEM(target, &wait);
    tell(upgraded ? QStringLiteral("The firmware was successfully upgraded. The EPROM will now be loaded.")
                  : QStringLiteral("Firmware upgrade failed!"));
    return upgraded;
}

// Gets hold of the PEM of the ECU type. The PEM can be taken only while its
// ECU starts: the ignition goes off, stays off until the ECUs have powered
// down, and comes on again while the box scans for the PEM; then the PEM is
// selected and its firmware checked. The path is chosen on an answer only: a
// running ECU's PEM does not report to the scan, so taking a lost answer for
// "off" would find no PEM. "" once the PEM is held and selected, else the
// message; `hold` follows what the box may hold meanwhile. A box that
// drops off the link is waited for within `wait`.
QString takePem(int16_t ecuType, BoxHold& hold, BoxReturnWait& wait) {
    const std::optional<bool> on = askIgnitionOn();
    if (!on) return text(kIgnitionUnanswered);
    // Once the box said the ignition is off, the ECUs power down and the box
    // lets go of every PEM.
    if (*on) {
        for (;;) {
            if (!awaitIgnitionOff()) return text(kCancelled);
            hold.pems = 0;
            const PowerDown waited = awaitPowerDown();
            if (waited == PowerDown::Cancelled) return text(kCancelled);
            if (waited == PowerDown::Unanswered) return text(kIgnitionUnanswered);
            if (waited == PowerDown::Done) break;
        }
    } else {
        hold.pems = 0;
    }

    const int16_t want = ecuType == ECUTYPE_LH23 ? PEM_SCAN_FUEL : ecuType == ECUTYPE_EZK ? PEM_SCAN_IGNITION : 0;
    int16_t mask = want;
    PEMScanLeft left;
    const QString waited = EPROM_static_WaitForIgnitionOn(mask, &left, &wait);
    if (left.scanEnded) hold.scan = 0;
    if (left.ScanMayRun()) hold.scan |= want;
    hold.pems |= mask | left.mayHold;
    if (!waited.isEmpty()) return waited;
    if (mask == 0) return QStringLiteral("No ECU with Brightmoor Programmable EPROM Module was found");

    Misc_Sleep(kSettleBeforeSelect);
    if (!PEM_Select(ecuType, &wait)) return text(kConnectionLost);
    if (!offerPemFirmwareUpgrade(mask, wait)) hold.scan |= mask;
    return QString();
}

// Takes the PEM and writes the blocks into it, reading them back; after a
// failure once blocks went in, offers to write them again. "" once the PEM
// holds them all, else the message.
QString writeIntoPem(int16_t ecuType, const std::vector<PEMBlock>& blocks, BoxHold& hold, BoxReturnWait& wait) {
    // Once a block has gone in, the PEM holds part new and part old blocks
    // until an upload completes: every failure from then on says so, and the
    // user may upload again at once.
    bool pemChanged = false;
    bool pemSelected = false;
    for (;;) {
        if (!pemSelected) {
            const QString failed = takePem(ecuType, hold, wait);
            if (pemChanged && !failed.isEmpty())
                return failed + QStringLiteral(": ") + text(kIncompleteImage) + QStringLiteral(".");
            // Nothing went in: what the user can do about a box that did not answer.
            if (failed == text(kIgnitionUnanswered)) return failed + QStringLiteral(". ") + text(kCheckAndLoadAgain);
            if (!failed.isEmpty()) return failed;
        }
        pemChanged = true;
        const PEMBlocksOutcome outcome =
            PEMBlocks_WriteVerified(blocks, QStringLiteral("Loading"), PEMBlockPace::EveryEighthBlock);
        if (outcome == PEMBlocksOutcome::Done) {
            PEMPartial_SetMarked(ecuType, false);  // the PEM holds this image whole again
            return QString();
        }
        // Some blocks new, the rest old (a write the box did not confirm may
        // have gone in all the same): marked, as a change that failed
        // half-way, until an upload into this PEM reads back whole. Marked
        // before the offer to upload again, so that the EPROM page shows it
        // meanwhile and after a Cancel.
        PEMPartial_SetMarked(ecuType, true);
        const QString failure =
            text(outcome == PEMBlocksOutcome::ReadBackDiffers ? kReadBackDiffers : kConnectionLost) +
            QStringLiteral(": ") + text(kIncompleteImage) + QStringLiteral(".");
        const QString question = failure + QStringLiteral("\r\n\r\n") +
                                 QStringLiteral("Click Retry to upload the image again, or Cancel to stop.");
        if (Misc_MsgBox(question, MsgButtons::RetryCancel, text(APP_TITLE), MsgIcon::Exclamation) != MsgAnswer::Retry)
            return failure;
        // The box still holds the PEM unless the ignition was off meanwhile;
        // then it is taken again through the whole ignition sequence.
        Comms_DrainReplies();
        pemSelected = PEM_Select(ecuType, &wait);
    }
}

EPROMFileOpenHandler& fileOpenHandler() {
    static EPROMFileOpenHandler handler;
    return handler;
}

void openDownloaded(const std::shared_ptr<EPROM>& image, int16_t pem) {
    const EPROMFileOpenHandler handler = fileOpenHandler();
    if (handler) {
        handler(image, pem);
        return;
    }
    const int16_t function = image->GetECUFunction();
    const bool fuel = function == ECUFUNCTION_FUEL || (function == ECUFUNCTION_NONE && pem == PEM_TARGET_FUEL);
    (fuel ? Module1_FuelEPROM : Module1_IgnitionEPROM) = image;
}

// Tells which wanted PEMs did not report, downloads the PEM of each ECU
// found, tells each download that failed, and opens each image that arrived.
// The PEMs stay with the box.
void downloadFound(int16_t want, int16_t found) {
    if (found == 0) {
        tell(QStringLiteral("No ECUs with Brightmoor Programmable EPROM Modules were detected."));
        return;
    }
    if ((want & PEM_SCAN_FUEL) && !(found & PEM_SCAN_FUEL))
        tell(QStringLiteral("No LH 2.3 ECU with Brightmoor Programmable EPROM Module was found. Only the EPROM "
                            "from the EZK ECU will be downloaded."));
    if ((want & PEM_SCAN_IGNITION) && !(found & PEM_SCAN_IGNITION))
        tell(QStringLiteral("No EZK ECU with Brightmoor Programmable EPROM Module was found. Only the EPROM from "
                            "the LH 2.3 ECU will be downloaded."));

    struct Download {
        int16_t target;
        std::shared_ptr<EPROM> image;
        QString error = QStringLiteral("No ECU");
    };
    Download downloads[] = {{PEM_TARGET_FUEL, nullptr}, {PEM_TARGET_IGNITION, nullptr}};
    for (Download& d : downloads) {
        if (!(found & d.target)) continue;
        d.image = std::make_shared<EPROM>();
        d.error = d.image->LoadFromECU_Initiation(d.target);
        if (!d.error.isEmpty()) tell(d.error);
    }
    for (const Download& d : downloads)
        if (d.error.isEmpty()) openDownloaded(d.image, d.target);
}

}  // namespace

// ---------------------------------------------------------------- downloads

void EPROM::TakeDownload(const QByteArray& window) {
    // What comes from a PEM or the box is already in working form: no patches.
    saved_ = window;
    image_ = window;
    IdentifyImage();
    ExtractSubImage();
    fileName_.clear();
    fileFormat_ = EPROMFILEFORMAT_NONE;
}

void EPROM::ExtractSubImage() {
    image_ = blockAt(image_, pemOffset_, imageSize_);
    saved_ = blockAt(saved_, pemOffset_, imageSize_);
}

QString EPROM::LoadFromEmulator() {
    LongBoxOperationGuard guard;
    Misc_ProgressStart(QStringLiteral("Downloading from Brightmoor"), BOX_PEM_SIZE / kMemoryBlock);
    bool doubtful = false;
    const std::optional<QByteArray> window = readWindowOfOwnReplies(
        kMemoryBlock, PEMBlockPace::EveryBlock, [](int32_t a) { return Comms_ReadEmulatorMemory(a, kMemoryBlock); },
        [] { Comms_ReadEmulatorMemory(0, 1); }, doubtful);
    Misc_ProgressEnd();
    if (doubtful) return text(kAnsweredOutOfTurn);
    if (!window) return text(kBoxNotResponding);
    TakeDownload(*window);
    return QString();
}

QString EPROM::LoadFromECU_Running(int16_t ecu) {
    LongBoxOperationGuard guard;
    const QString name = pemName(ecu);
    Misc_ProgressStart(QStringLiteral("Downloading from ") + name + QStringLiteral(" PEM"),
                       BOX_PEM_SIZE / BOX_PEM_BLOCK_SIZE);
    bool doubtful = false;
    const std::optional<QByteArray> window = readWindowOfOwnReplies(
        BOX_PEM_BLOCK_SIZE, PEMBlockPace::EveryBlock,
        [ecu](int32_t a) { return Comms_ReadRunningPEM(ecu, a, BOX_PEM_BLOCK_SIZE); },
        [ecu] { Comms_ReadRunningPEM(ecu, 0, 1); }, doubtful);
    Misc_ProgressEnd();
    if (doubtful) return text(kAnsweredOutOfTurn);
    if (!window)
        return QStringLiteral("Failed to connect to ") + name + QStringLiteral(" ECU. Check settings in Tools -> Options.");
    TakeDownload(*window);
    return QString();
}

QString EPROM::LoadFromECU_Initiation(int16_t ecu) {
    LongBoxOperationGuard guard;
    const QString name = pemName(ecu);
    Misc_ProgressStart(QStringLiteral("Downloading from ") + name + QStringLiteral(" PEM"),
                       BOX_PEM_SIZE / BOX_PEM_BLOCK_SIZE);
    if (!PEM_Select(ecu)) {
        Misc_ProgressEnd();
        return QStringLiteral("Failed to connect ") + name + QStringLiteral(" ECU");
    }
    const std::optional<QByteArray> window =
        readWindow(BOX_PEM_BLOCK_SIZE, PEMBlockPace::EveryEighthBlock, PEMBlocks_Read);
    Misc_ProgressEnd();
    if (!window) return QStringLiteral("Lost connection to ") + name + QStringLiteral(" ECU");
    TakeDownload(*window);
    return QString();
}

// ---------------------------------------------------------------- upload

QString EPROM::LoadToEmulator() {
    switch (Misc_IsECUEnabled(GetECUType())) {
    case ECU_VIA_PEM: return LoadToPEM();
    case ECU_VIA_BOX_MEMORY: return LoadToDevice();
    default:
        return QStringLiteral(
            "According to configuration settings, the ECU this EPROM image is intended for is not Brightmoor "
            "enabled. Please check settings in Tools -> Options.");
    }
}

QString EPROM::LoadToDevice() {
    if (!EPROM_static_GetLiveUpdate()) return QString();
    LongBoxOperationGuard guard;
    Misc_ProgressStart(QStringLiteral("Loading image to Brightmoor device"), imageSize_ / kMemoryBlock);
    for (int32_t a = 0; a < imageSize_; a += kMemoryBlock) {
        Misc_ProgressUpdate(a / kMemoryBlock);
        if (!Comms_WriteEmulatorMemory(pemOffset_ + a, blockAt(image_, a, kMemoryBlock))) {
            Misc_ProgressEnd();
            return text(kBoxNotResponding);
        }
    }
    Misc_ProgressEnd();
    return QString();
}

QString EPROM::LoadToPEM() {
    // Until start-up has finished nothing goes to the PEMs.
    if (!EPROM_static_GetLiveUpdate()) return QString();
    LongBoxOperationGuard guard;

    const int16_t ecuType = GetECUType();
    std::vector<PEMBlock> blocks;
    for (int32_t a = 0; a < imageSize_; a += BOX_PEM_BLOCK_SIZE)
        blocks.push_back({pemOffset_ + a, blockAt(image_, a, BOX_PEM_BLOCK_SIZE)});

    // One wait for a box that drops off the link, for the whole upload.
    BoxReturnWait wait;
    BoxHold hold;
    const QString failure = writeIntoPem(ecuType, blocks, hold, wait);
    // Whatever happened, the box ends its scan and gives the PEM back, so
    // that the ECU runs now and at the next ignition-on; a PEM marked as
    // incomplete too, as the message says. The last block confirmed the PEM
    // selected after an upload that went through.
    PEMGiveBack_Run(hold, &wait, failure.isEmpty() ? ecuType : 0);
    if (!failure.isEmpty()) return withMayNotRun(failure, hold);
    if (!hold.Empty()) tell(QStringLiteral("The image is in the PEM and was checked. ") + PEMGiveBack_Text(hold));
    return QString();
}

// ---------------------------------------------------------------- scan and download at ignition-on

QString EPROM_static_WaitForIgnitionOn(int16_t& mask, PEMScanLeft* left, BoxReturnWait* wait) {
    LongBoxOperationGuard guard;
    BoxReturnWait ownWait;
    if (!wait) wait = &ownWait;
    const int16_t want = mask;
    mask = 0;
    Misc_ProgressStart(QStringLiteral("Turn ignition ON"), 0);
    // The polls, not the confirmation, tell what the box finds: a lost reply
    // to the scan start does not mean the box is not scanning, and a box
    // plugged in meanwhile still answers the ignition polls. Until the
    // ignition is seen on, the user decides how long to wait.
    // A scan start sent on an open link may have reached the box, whatever
    // its answer; one the link could not send started nothing.
    const bool startSent = Comms_Reopen();
    Comms_StartPEMScan(static_cast<uint8_t>(want & 0xFF));
    Misc_ProgressSetCancel(true);
    // A poll without an answer finds nothing new; it is not "every PEM".
    const auto poll = [&mask, want]() -> std::optional<int16_t> {
        const int16_t result = Comms_GetPEMScanResult();
        if (result < 0) return std::nullopt;
        mask = static_cast<int16_t>(result & want);
        return result;
    };
    bool done = false;
    int32_t ignitionOnPolls = 0;
    while (!Misc_ProgressCancelled() && !done) {
        Misc_ProgressUpdate(0);
        poll();
        if (mask == want) {
            done = true;
        } else {
            ignitionOnPolls = Comms_IsIgnitionOn() ? ignitionOnPolls + 1 : 0;
            done = ignitionOnPolls >= kIgnitionOnPolls;
        }
        if (!done) Misc_Sleep(kPollPause);
    }
    // A scan left running would take the PEMs again at the next ignition-on.
    // Only a scan start sent on an open link can have started one: then a
    // box that dropped off is waited for, to end it.
    const bool ended = PEM_EndScan(startSent ? wait : nullptr);
    // The polls tell whom the box held when it answered the last of them; a
    // PEM that boots after that, until the box handles the scan end (or after
    // a poll left unanswered), is taken all the same: held by the box, its
    // ECU not running, and neither read nor handed back nor said to be there.
    // Once the box confirmed the end, whom it holds is settled, and a select
    // tells: a PEM it holds is one found. One the box never answered about,
    // or every wanted PEM the polls did not tell of while the scan may still
    // run, may be held.
    int16_t mayHold = startSent ? static_cast<int16_t>(want & ~mask) : int16_t{0};
    if (ended) {
        for (const int16_t target : {PEM_TARGET_FUEL, PEM_TARGET_IGNITION}) {
            if (!(mayHold & target)) continue;
            const std::optional<bool> held = PEM_SelectIfHeld(target, wait);
            if (held) mayHold = static_cast<int16_t>(mayHold & ~target);
            if (held == std::optional<bool>(true)) mask |= target;
        }
    }
    if (left) {
        left->startSent = startSent;
        left->scanEnded = ended;
        left->mayHold = mayHold;
    }
    // A Cancel releases nothing here: the PEMs found are the caller's to
    // hand back.
    const bool cancelled = Misc_ProgressCancelled();
    Misc_ProgressEnd();
    return cancelled ? text(kCancelled) : QString();
}

void EPROM_static_DownloadAtIgnitionOn() {
    LongBoxOperationGuard guard;
    int16_t want = 0;
    if (Misc_IsECUEnabled(ECUTYPE_LH23) == ECU_VIA_PEM) want |= PEM_SCAN_FUEL;
    if (Misc_IsECUEnabled(ECUTYPE_EZK) == ECU_VIA_PEM) want |= PEM_SCAN_IGNITION;
    int16_t found = want;
    PEMScanLeft left;
    // One wait for a box that drops off the link, for the whole download.
    BoxReturnWait wait;
    if (EPROM_static_WaitForIgnitionOn(found, &left, &wait).isEmpty()) downloadFound(want, found);

    // Every PEM that reported goes back to its ECU, also after a failed
    // download or a Cancel, and the scan ends.
    BoxHold hold{static_cast<int16_t>(found | left.mayHold), left.ScanMayRun() ? want : int16_t{0}};
    if (hold.Empty() && PEMGiveBack_Owed().Empty()) return;
    Misc_ProgressStart(QStringLiteral("Finishing up"), 2);
    PEMGiveBack_Run(hold, &wait, 0, [](int16_t target) { Misc_ProgressUpdate(target); });
    Misc_ProgressEnd();
    if (!hold.Empty()) tell(PEMGiveBack_Text(hold));
}

void EPROM_static_SetFileOpenHandler(EPROMFileOpenHandler handler) { fileOpenHandler() = std::move(handler); }
