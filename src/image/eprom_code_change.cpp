#include "image/eprom_code_change.h"

#include "device/box_protocol.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "image/pem_partial_change.h"
#include "image/running_pem_check.h"
#include "image/running_pem_port.h"
#include "shared/services.h"

#include <QStringList>
#include <algorithm>
#include <utility>

namespace {

// Reads of the PEM go in pieces that fill whole reports with the status byte
// that ends the answer: 61 bytes take two reports, where 64 would take a
// third for their last three bytes.
constexpr int32_t READ_PIECE = 2 * BOX_REPORT_PAYLOAD - 1;

// The ECU of an image as the user knows it from the menus.
QString EcuName(const EPROM& image) {
    return image.GetECUFunction() == ECUFUNCTION_IGNITION ? QStringLiteral("EZK (ignition)")
                                                          : QStringLiteral("LH (fuel)");
}

}  // namespace

EPROMCodeChange::EPROMCodeChange(EPROM& image) : image_(image) {}

EPROMCodeChange::EPROMCodeChange(EPROM& image, EPROMCodeChange& sharesWaitWith)
    : image_(image), wait_(sharesWaitWith.wait_) {}

EPROMCodeChange::~EPROMCodeChange() {
    if (!finished_) Finish();
}

bool EPROMCodeChange::Byte(int32_t addr, uint8_t value, int32_t attempts) {
    return Write(Kind::Byte, addr, 1, value, QByteArray(), attempts);
}

bool EPROMCodeChange::Word(int32_t addr, int32_t w, int32_t attempts) {
    return Write(Kind::Word, addr, 2, w, QByteArray(), attempts);
}

bool EPROMCodeChange::Block(int32_t addr, const QByteArray& bytes, int32_t attempts) {
    return Write(Kind::Block, addr, static_cast<int32_t>(bytes.size()), 0, bytes, attempts);
}

bool EPROMCodeChange::Bytes(std::span<const ByteWrite> writes) {
    for (const ByteWrite& w : writes) {
        if (!Byte(w.addr, w.value)) return false;
    }
    return true;
}

bool EPROMCodeChange::Write(Kind kind, int32_t addr, int32_t length, int32_t value, const QByteArray& bytes,
                            int32_t attempts) {
    if (failed_ || finished_) return false;
    const auto size = static_cast<int64_t>(image_.GetImage().size());
    if (addr < 0 || int64_t{addr} + length > size) {
        failed_ = true;  // nothing stored, nothing to put back
        return false;
    }
    confirmed_ = false;
    journal_.push_back({addr, image_.GetImage().mid(addr, length), std::max(1, attempts)});
    for (int32_t i = 0; i < journal_.back().attempts; ++i) {
        // The change reads back its own writes.
        const bool ok = RunningPEMCheck::Aside(image_, [&] {
            switch (kind) {
            case Kind::Byte: return image_.WriteByte(addr, static_cast<uint8_t>(value & 0xFF));
            case Kind::Word: return image_.WriteWord(addr, value);
            case Kind::Block: return image_.WriteBlock(addr, bytes);
            }
            return false;
        });
        if (ok) return true;
    }
    failed_ = true;
    return false;
}

bool EPROMCodeChange::Confirm() {
    if (failed_ || finished_) return false;
    if (!confirmed_) {
        // Without live update there is no PEM to ask: the image is all there is.
        confirmed_ = journal_.empty() || !image_.ReachesRunningPEM() || ReadBackMatches();
        failed_ = !confirmed_;
    }
    return confirmed_;
}

bool EPROMCodeChange::Finish() {
    if (finished_) return !failed_;
    // A box may confirm a write that the PEM did not take, or a late answer
    // may have confirmed a write that never arrived: done only once the PEM
    // reads as the image.
    if (!failed_) Confirm();
    finished_ = true;
    if (failed_) Undo();
    journal_.clear();
    return !failed_;
}

void EPROMCodeChange::Revert() {
    if (finished_) return;
    failed_ = true;
    Finish();
}

CodeChangeUndo EPROMCodeChange::PutBackSaved(EPROM& image, std::span<const SavedBytes> saved, int32_t attempts) {
    // A change that wrote the saved bytes' places and now fails: its undo
    // is the one that checks its work.
    EPROMCodeChange change(image);
    const auto size = static_cast<int64_t>(image.GetImage().size());
    for (const SavedBytes& s : saved) {
        if (s.addr < 0 || int64_t{s.addr} + s.old.size() > size) continue;
        change.journal_.push_back({s.addr, s.old, std::max(1, attempts)});
    }
    change.Revert();
    return change.Undone();
}

void EPROMCodeChange::Undo() {
    if (journal_.empty()) return;
    if (!image_.ReachesRunningPEM()) {
        // Nothing went to a PEM: the image alone goes back.
        for (auto it = journal_.rbegin(); it != journal_.rend(); ++it) image_.StoreBytes(it->addr, it->old);
        undone_ = CodeChangeUndo::PutBack;
        return;
    }
    size_t left = journal_.size();
    while (left > 0) {
        if (PutBack(journal_[left - 1])) {
            --left;
            continue;
        }
        // A box that dropped off may come back: the same bytes go again then.
        if (!RunningPEMPort_BoxPresent(false) && WaitForBox()) continue;
        break;
    }
    // What the PEM did not take goes back into the image only.
    for (size_t i = left; i-- > 0;) image_.StoreBytes(journal_[i].addr, journal_[i].old);
    if (ReadBackMatches()) {
        undone_ = CodeChangeUndo::PutBack;
    } else {
        undone_ = CodeChangeUndo::PEMPartial;
        PEMPartial_SetMarked(image_.GetECUType(), true);
    }
}

bool EPROMCodeChange::MayRetry() const { return wait_->left > 0 && RunningPEMPort_BoxPresent(false); }

template <class Attempt>
bool EPROMCodeChange::RetriedWithin(int32_t attempt, Attempt&& run) {
    if (attempt <= 1) return run();
    // Tries beyond the first count against the change's wait, so that a box
    // that is there but does not answer holds the undo no longer than one
    // that has gone.
    Clock* clock = Services().clock;
    const double start = clock->SteadySeconds();
    const bool ok = run();
    wait_->left = std::max(0.0, wait_->left - (clock->SteadySeconds() - start));
    return ok;
}

bool EPROMCodeChange::PutBack(const Entry& entry) {
    const int32_t attempts = std::max(entry.attempts, CODECHANGE_ATTEMPTS);
    for (int32_t attempt = 1;; ++attempt) {
        // Stored in the image either way.
        const auto putBack = [&] { return image_.WriteBlock(entry.addr, entry.old); };
        if (RetriedWithin(attempt, [&] { return RunningPEMCheck::Aside(image_, putBack); })) return true;
        // A box that has gone is waited for by the caller.
        if (attempt >= attempts || !MayRetry()) return false;
    }
}

bool EPROMCodeChange::ReadBackMatches() {
    std::vector<ImageRange> ranges;
    for (const Entry& e : journal_) ranges.push_back({e.addr, e.addr + static_cast<int32_t>(e.old.size())});
    for (const ImageRange& r : ImageRange_Join(std::move(ranges))) {
        for (int32_t a = r.from; a < r.to; a += READ_PIECE) {
            if (!PieceReadsBack(a, std::min(READ_PIECE, r.to - a))) return false;
        }
    }
    return true;
}

bool EPROMCodeChange::PieceReadsBack(int32_t addr, int32_t n) {
    const QByteArray expected = image_.GetImage().mid(addr, n);
    bool answered = false;
    for (int32_t attempt = 1;;) {
        // An answer that differed may have been a late one to an earlier
        // request: this piece's own answer is then still on its way.
        const bool drain = answered;
        const bool matches = RetriedWithin(attempt, [&] {
            if (drain) RunningPEMPort_DrainReplies();
            const QByteArray got = RunningPEMPort_Read(image_.GetECUType(), image_.GetPEMOffset() + addr, n);
            answered = got.size() == n;
            return got == expected;
        });
        if (matches) return true;
        if (!answered && !RunningPEMPort_BoxPresent(false)) {
            if (!WaitForBox()) return false;
            continue;  // the box is back: the piece again
        }
        if (++attempt > CODECHANGE_ATTEMPTS || !MayRetry()) return false;
    }
}

bool EPROMCodeChange::WaitForBox() {
    // Inside a longer operation with a progress window of its own (the
    // feed-forward sweep) the wait borrows that window.
    return wait_->Await([] { return RunningPEMPort_BoxPresent(true); });
}

QString CodeChange_PartialText(const EPROM* a, const EPROM* b) {
    QStringList partial;
    for (const EPROM* e : {a, b})
        if (e && e->PEMHoldsPartialChange()) partial << EcuName(*e);
    if (partial.isEmpty()) return QString();
    const bool severalPEMs = partial.size() > 1;
    QString text = severalPEMs ? QStringLiteral("The PEMs of the ") + partial.join(QStringLiteral(" and ")) +
                                     QStringLiteral(" ECUs may hold part of the change: the Brightmoor device could "
                                                    "not confirm that they were put back as they were. ")
                               : QStringLiteral("The PEM of the ") + partial.first() +
                                     QStringLiteral(" ECU may hold part of the change: the Brightmoor device could "
                                                    "not confirm that it was put back as it was. ");
    text += severalPEMs ? QStringLiteral("The EPROM images are as they were before the change.")
                        : QStringLiteral("The EPROM image is as it was before the change.");
    // What to do stands apart: it is what the user must not miss.
    text += QStringLiteral("\r\n\r\n");
    text += severalPEMs
                ? QStringLiteral("Before starting the engine, load the images into the PEMs again: save them with "
                                 "File > Save both EPROMs, then open each saved file with File > Open.")
                : QStringLiteral("Before starting the engine, load the ") + partial.first() +
                      QStringLiteral(" image into its PEM again: save it with File > Save ") + partial.first() +
                      QStringLiteral(" EPROM, then open the saved file with File > Open.");
    return text;
}

QString CodeChange_UndoneText(const EPROM* a, const EPROM* b) {
    const QString partial = CodeChange_PartialText(a, b);
    if (!partial.isEmpty()) return partial;
    QStringList names;
    for (const EPROM* e : {a, b})
        if (e) names << EcuName(*e);
    if (names.size() > 1)
        return QStringLiteral("Both EPROM images and the PEMs of the ") + names.join(QStringLiteral(" and ")) +
               QStringLiteral(" ECUs are as they were before the change.");
    if (names.isEmpty()) return QString();
    return QStringLiteral("The EPROM image and the PEM of the ") + names.first() +
           QStringLiteral(" ECU are as they were before the change.");
}

QString CodeChange_FailureText(const QString& failure, const QString& tryAgain, const EPROM* a, const EPROM* b) {
    QString text = failure + QLatin1Char(' ') + CodeChange_UndoneText(a, b);
    if (CodeChange_PartialText(a, b).isEmpty() && !tryAgain.isEmpty()) text += QLatin1Char(' ') + tryAgain;
    return text;
}

QString CodeChange_EditFailedText(const QString& usual, const EPROM* a, const EPROM* b) {
    const QString partial = CodeChange_PartialText(a, b);
    return partial.isEmpty() ? usual : QString::fromLatin1(CODECHANGE_MSG_EDIT_FAILED) + QLatin1Char(' ') + partial;
}
