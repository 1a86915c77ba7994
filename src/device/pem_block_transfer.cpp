#include "device/pem_block_transfer.h"

#include "device/box_protocol.h"
#include "device/box_return.h"
#include "device/comms.h"
#include "shared/misc_sleep.h"
#include "shared/services.h"

#include <functional>
#include <optional>

namespace {

constexpr int32_t kReadAttempts = 10;
constexpr int32_t kWriteAttempts = 8;
constexpr float kWritePause = 0.01f;

// Writes every block, with its retries. False at the first block that does
// not go in.
bool writeBlocks(const std::vector<PEMBlock>& blocks, const QString& caption, PEMBlockPace pace) {
    Misc_ProgressStart(caption, static_cast<int32_t>(blocks.size()));
    PEMProgressPacer bar(pace);
    bool written = true;
    for (size_t i = 0; i < blocks.size() && written; ++i) {
        bar.Next(static_cast<int32_t>(i));
        written = PEMBlocks_Write(blocks[i].address, blocks[i].bytes);
    }
    Misc_ProgressEnd();
    return written;
}

// Reads the chosen blocks back and gives the indexes of those that differ
// from what was sent; nothing when a block could not be read.
std::optional<std::vector<size_t>> differingBlocks(const std::vector<PEMBlock>& blocks,
                                                   const std::vector<size_t>& which, PEMProgressPacer& bar) {
    std::vector<size_t> differing;
    for (const size_t i : which) {
        bar.Next(static_cast<int32_t>(i));
        const QByteArray back = PEMBlocks_Read(blocks[i].address);
        if (back.isEmpty()) return std::nullopt;
        if (back != blocks[i].bytes) differing.push_back(i);
    }
    return differing;
}

// A box that dropped off the link is waited for within `wait`, and the
// command goes again once it is back; none without one.
std::function<bool()> awaiting(BoxReturnWait* wait) {
    if (!wait) return {};
    return [wait] { return wait->Await(); };
}

}  // namespace

void PEMProgressPacer::Next(int32_t step) {
    counter_ = (counter_ + 1) % 8;
    if (pace_ == PEMBlockPace::EveryBlock || counter_ == 0) Misc_ProgressUpdate(step);
}

QByteArray PEMBlocks_Read(int32_t address) {
    for (int32_t attempt = 1; attempt <= kReadAttempts; ++attempt) {
        if (attempt > 1) Comms_DrainReplies();
        QByteArray block = Comms_ReadPEMBlock(address);
        if (block.size() == BOX_PEM_BLOCK_SIZE) return block;
    }
    return {};
}

bool PEMBlocks_Write(int32_t address, const QByteArray& bytes) {
    for (int32_t attempt = 1; attempt <= kWriteAttempts; ++attempt) {
        if (attempt > 1) {
            Misc_Sleep(kWritePause);
            Comms_DrainReplies();
        }
        if (Comms_WritePEMBlock(address, bytes)) return true;
    }
    return false;
}

PEMBlocksOutcome PEMBlocks_WriteVerified(const std::vector<PEMBlock>& blocks, const QString& caption,
                                         PEMBlockPace pace) {
    if (!writeBlocks(blocks, caption, pace)) return PEMBlocksOutcome::ConnectionLost;
    Misc_ProgressStart(QStringLiteral("Verifying"), static_cast<int32_t>(blocks.size()));
    PEMProgressPacer bar(pace);
    std::vector<size_t> all(blocks.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    std::optional<std::vector<size_t>> differing = differingBlocks(blocks, all, bar);
    if (differing && !differing->empty()) {
        for (const size_t i : *differing) {
            if (!PEMBlocks_Write(blocks[i].address, blocks[i].bytes)) {
                differing.reset();
                break;
            }
        }
        if (differing) differing = differingBlocks(blocks, *differing, bar);
    }
    Misc_ProgressEnd();
    if (!differing) return PEMBlocksOutcome::ConnectionLost;
    return differing->empty() ? PEMBlocksOutcome::Done : PEMBlocksOutcome::ReadBackDiffers;
}

bool PEM_Select(int16_t target, BoxReturnWait* wait) {
    return Comms_SendUntilConfirmed([target] { return Comms_SelectPEM(target); }, COMMS_CONFIRM_ATTEMPTS,
                                    awaiting(wait));
}

bool PEM_EndScan(BoxReturnWait* wait) {
    return Comms_SendUntilConfirmed(Comms_EndPEMScan, COMMS_CONFIRM_ATTEMPTS, awaiting(wait));
}

std::optional<bool> PEM_SelectIfHeld(int16_t target, BoxReturnWait* wait) {
    return Comms_AskUntilAnswered([target] { return Comms_TrySelectPEM(target); }, COMMS_QUESTION_ATTEMPTS,
                                  awaiting(wait));
}

bool PEM_HandBack(int16_t target, bool selected, BoxReturnWait* wait) {
    if (!selected) {
        const std::optional<bool> held = PEM_SelectIfHeld(target, wait);
        if (!held) return false;
        if (!*held) return true;
    }
    // A release sent again after this PEM was released finds nothing
    // selected: it frees no other PEM.
    const auto release = [wait] {
        return Comms_SendUntilConfirmed(Comms_ReleasePEM, COMMS_CONFIRM_ATTEMPTS, awaiting(wait));
    };
    if (release()) return true;
    // So a release whose answer got lost is refused when sent again: the
    // box, asked whether it still holds the PEM, tells (and selects a PEM it
    // still holds, for one more release).
    const std::optional<bool> held = PEM_SelectIfHeld(target, wait);
    return held == std::optional<bool>(false) || (held && release());
}
