#include "image/running_pem_check.h"

#include "device/comms.h"
#include "image/eprom.h"
#include "image/eprom_code_change.h"
#include "image/pem_partial_change.h"
#include "image/running_pem_port.h"

#include <algorithm>

std::vector<ImageRange> ImageRange_Join(std::vector<ImageRange> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const ImageRange& a, const ImageRange& b) { return a.from < b.from; });
    std::vector<ImageRange> joined;
    for (const ImageRange& r : ranges) {
        if (!joined.empty() && r.from <= joined.back().to)
            joined.back().to = std::max(joined.back().to, r.to);
        else
            joined.push_back(r);
    }
    return joined;
}

RunningPEMCheck::RunningPEMCheck(EPROM& image) : image_(image), outer_(image.sendLog_.ranges) {
    image_.sendLog_.ranges = &sent_;
}

RunningPEMCheck::~RunningPEMCheck() {
    StopNoting();
    if (outer_ && !confirmed_) outer_->insert(outer_->end(), sent_.begin(), sent_.end());
}

std::vector<ImageRange>*& RunningPEMCheck::Log(EPROM& image) { return image.sendLog_.ranges; }

void RunningPEMCheck::StopNoting() {
    if (!noting_) return;
    noting_ = false;
    image_.sendLog_.ranges = outer_;
}

std::vector<ImageRange> RunningPEMCheck::Reads(const std::vector<ImageRange>& ranges) {
    // Each read starts at the first byte not yet covered and reaches as far
    // as one read may: the fewest reads that cover every written byte.
    std::vector<ImageRange> reads;
    size_t i = 0;
    int32_t at = ranges.empty() ? 0 : ranges.front().from;
    while (i < ranges.size()) {
        const int32_t end = at + RUNNING_PEM_READ_MAX;
        int32_t last = at;
        while (i < ranges.size() && ranges[i].from < end) {
            last = std::min(ranges[i].to, end);
            if (ranges[i].to > end) break;
            ++i;
        }
        reads.push_back({at, last});
        if (i < ranges.size()) at = std::max(ranges[i].from, last);
    }
    return reads;
}

std::vector<ImageRange> RunningPEMCheck::Differing(const std::vector<ImageRange>& ranges) const {
    const QByteArray& image = image_.GetImage();
    std::vector<ImageRange> differing;
    const auto add = [&differing](int32_t a) {
        if (!differing.empty() && differing.back().to == a)
            ++differing.back().to;
        else
            differing.push_back({a, a + 1});
    };
    size_t first = 0;  // the first range not wholly before the read
    for (const ImageRange& read : Reads(ranges)) {
        const int32_t n = read.to - read.from;
        const QByteArray got =
            RunningPEMPort_Read(image_.GetECUType(), image_.GetPEMOffset() + read.from, n);
        const bool answered = got.size() == n;
        while (first < ranges.size() && ranges[first].to <= read.from) ++first;
        for (size_t k = first; k < ranges.size() && ranges[k].from < read.to; ++k) {
            for (int32_t a = std::max(ranges[k].from, read.from); a < std::min(ranges[k].to, read.to); ++a) {
                if (!answered || got.at(a - read.from) != image.at(a)) add(a);
            }
        }
    }
    return differing;
}

bool RunningPEMCheck::Confirm() {
    if (ConfirmUnmarked()) return true;
    // A periodic tick that stopped at an unanswered request could not ask
    // the PEM: its caller writes the bytes again at a later tick.
    if (Comms_TickStopped()) return false;
    PEMPartial_SetMarked(image_.GetECUType(), true);
    return false;
}

bool RunningPEMCheck::ConfirmUnmarked() {
    StopNoting();
    confirmed_ = true;
    // Live update switched off meanwhile: there is no PEM to ask.
    if (sent_.empty() || !image_.ReachesRunningPEM()) return true;
    std::vector<ImageRange> left = ImageRange_Join(sent_);
    for (int32_t attempt = 1;; ++attempt) {
        left = Differing(left);
        if (left.empty()) return true;
        if (attempt >= CODECHANGE_ATTEMPTS || Comms_TickStopped()) return false;
        // Written again as the image holds them; the next read tells. This
        // check reads them back, not one around it.
        for (const ImageRange& r : left)
            Aside(image_, [&] { return image_.WriteBlock(r.from, image_.GetImage().mid(r.from, r.to - r.from)); });
    }
}
