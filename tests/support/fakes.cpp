/*
 * Drives simulated time, scripts the answers to dialogs, records progress and keeps settings in
 * memory, so that tests run without real waits or a user. Constructing FakeServices points the
 * service registry at its own members, and destroying it gives the registry back its defaults.
 * Time moves on through SleepMs or Advance, and both run the listeners before they return. The
 * dialogs first record what was asked, then answer from what the test queued beforehand.
 */
#include "support/fakes.h"

#include "shared/settings_health.h"

#include <cmath>

// The remainder keeps the sign of its dividend, so a clock stepped back past midnight needs a day
// added: noon stepped by -50000 s gives -6800, shown as 79600.
double FakeClock::SecondsSinceMidnight() {
    const double t = std::fmod(midnightBase_ + elapsed_, 86400.0);
    return t < 0 ? t + 86400.0 : t;
}

void FakeClock::SleepMs(int32_t milliseconds) {
    // Zero and negative requests are recorded too, but move no time and call no listener.
    sleeps_.push_back(milliseconds);
    if (milliseconds > 0) {
        elapsed_ += milliseconds / 1000.0;
        changed();
    }
}

void FakeClock::Advance(double seconds) {
    elapsed_ += seconds;
    changed();
}

double FakeClock::TotalSlept() const {
    double s = 0;
    for (int32_t ms : sleeps_) s += ms / 1000.0;
    return s;
}

void FakeClock::changed() {
    // Listeners may add listeners; iterate by index over the list as it stands.
    for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i](elapsed_);
}

// The order matters: actions run before the answer is chosen, so an action can queue the answer
// this same box takes. The first matching rule wins and leaves the queue untouched; without one,
// even an OK-only box uses up a queued answer.
MsgAnswer ScriptedPrompter::MsgBox(const QString& text, MsgButtons buttons, const QString& title, MsgIcon icon) {
    messages_.push_back({text, title, buttons, icon});
    for (auto& [part, fn] : actions_)
        if (text.contains(part)) fn();
    for (const auto& [part, answer] : rules_)
        if (text.contains(part)) return answer;
    if (!answers_.empty()) {
        const MsgAnswer a = answers_.front();
        answers_.pop_front();
        return a;
    }
    // An OK-only box has just one possible answer, so falling through to it is not counted.
    if (buttons != MsgButtons::OKOnly) ++unanswered_;
    switch (buttons) {
    case MsgButtons::OKOnly: return MsgAnswer::OK;
    case MsgButtons::YesNo: return MsgAnswer::No;
    case MsgButtons::AbortRetryIgnore: return MsgAnswer::Abort;
    default: return MsgAnswer::Cancel;
    }
}

std::optional<QString> ScriptedPrompter::InputBox(const QString& prompt, const QString&, const QString& defaultText) {
    inputPrompts_ << prompt;
    inputDefaults_ << defaultText;
    // Taken by swap: a copy of an optional QString draws a false
    // "may be used uninitialized" from g++ 12 in optimised builds.
    std::optional<QString> v;
    // An empty queue looks to the caller just like a queued nullopt.
    if (inputs_.empty()) return v;
    v.swap(inputs_.front());
    inputs_.pop_front();
    return v;
}

QString ScriptedPrompter::OpenFileName(const QString& title, const QString& filter, const QString&) {
    fileTitles_ << title;
    fileFilters_ << filter;
    if (openFiles_.empty()) return {};
    QString p = openFiles_.front();
    openFiles_.pop_front();
    return p;
}

QString ScriptedPrompter::SaveFileNameWithFilter(const QString& title, const QString& filter,
                                                const QString& initialPath, int32_t& filterIndex) {
    // Recorded before the call can overwrite it, as filterIndex is both input and output.
    offeredFilterIndices_.push_back(filterIndex);
    const QString path = SaveFileName(title, filter, initialPath);
    // A queued index is used up even when the path comes back empty, though filterIndex then keeps
    // its value; indices thus pair with dialogs, not with chosen paths.
    if (!saveFilterIndices_.empty()) {
        if (!path.isEmpty()) filterIndex = saveFilterIndices_.front();
        saveFilterIndices_.pop_front();
    }
    return path;
}

QString ScriptedPrompter::SaveFileName(const QString& title, const QString& filter, const QString& initialPath) {
    savePaths_ << initialPath;
    fileTitles_ << title;
    fileFilters_ << filter;
    if (saveFiles_.empty()) return {};
    QString p = saveFiles_.front();
    saveFiles_.pop_front();
    return p;
}

QStringList ScriptedPrompter::Texts() const {
    QStringList out;
    for (const auto& m : messages_) out << m.text;
    return out;
}

bool ScriptedPrompter::Shown(const QString& textPart) const {
    for (const auto& m : messages_)
        if (m.text.contains(textPart)) return true;
    return false;
}

// Forgets what was recorded; queued answers, inputs and files, rules and actions stay in force.
void ScriptedPrompter::Clear() {
    messages_.clear();
    inputPrompts_.clear();
    inputDefaults_.clear();
    fileTitles_.clear();
    fileFilters_.clear();
    savePaths_.clear();
    offeredFilterIndices_.clear();
    unanswered_ = 0;
}

// Leaves updates_ running on, so the update chosen for Cancel is counted across operations.
void ProgressRecorder::Start(const QString& caption, int32_t total) {
    active_ = true;
    cancelled_ = false;
    cancelShown_ = false;
    total_ = total;
    lastCount_ = 0;
    ++starts_;
    captions_ << caption;
}

void ProgressRecorder::Update(int32_t count) {
    if (!active_) return;
    lastCount_ = count;
    ++updates_;
    // The click needs Cancel on offer at exactly that update, otherwise it is missed. It is set
    // before the callback, which therefore already sees Cancelled().
    if (cancelShown_ && updates_ == cancelAt_) cancelled_ = true;
    if (onUpdate_) onUpdate_();
}

void ProgressRecorder::UpdateSingle() {
    if (!active_) return;
    Update(lastCount_ + 1);
}

// Clears an earlier click whether Cancel is being shown or hidden.
void ProgressRecorder::SetCancel(bool show) {
    cancelShown_ = show;
    cancelled_ = false;
}

void ProgressRecorder::End() {
    active_ = false;
    ++ends_;
}

ProgressShown ProgressRecorder::Shown() {
    if (!active_) return {};
    // Start is what sets active_, and it adds a caption, so last() has an entry here.
    return {captions_.last(), total_, lastCount_, cancelShown_, cancelled_};
}

// Restores a state taken with Shown, including a pending cancel, without counting a start or an
// update; after End it does nothing.
void ProgressRecorder::Show(const ProgressShown& shown) {
    if (!active_) return;
    captions_ << shown.caption;
    total_ = shown.total;
    lastCount_ = shown.count;
    cancelShown_ = shown.cancelOffered;
    cancelled_ = shown.cancelled;
}

void ProgressRecorder::SetBusyCursor(bool busy) {
    // Repeating the current state is not counted as a change.
    if (busy != busy_) ++busyChanges_;
    busy_ = busy;
}

QString MemorySettingsStore::GetSetting(const QString& section, const QString& key, const QString& defaultValue) {
    return values_.value(section + '/' + key, defaultValue);
}

// An empty result means the write was taken; otherwise it is the reason, and the held values stay
// unchanged.
QString MemorySettingsStore::Store(const QString& section, const QString& key, const QString& value) {
    if (!failure_.isEmpty()) {
        ++failedWrites_;
        return failure_;
    }
    values_.insert(section + '/' + key, value);
    return {};
}

QString MemorySettingsStore::Remove(const QString& section, const QString& key) {
    if (!failure_.isEmpty()) {
        ++failedWrites_;
        return failure_;
    }
    values_.remove(section + '/' + key);
    return {};
}

FakeServices::FakeServices() {
    SettingsHealth_Reset();
    ServiceRegistry& r = Services();
    r.clock = &clock;
    r.prompter = &prompter;
    r.progress = &progress;
    r.settings = &settings;
    r.sound = &sound;
    r.clipboard = &clipboard;
}

// The body runs before the members are destroyed, so the registry lets go of the fakes while they
// still exist.
FakeServices::~FakeServices() {
    Services_ResetToDefaults();
    SettingsHealth_Reset();
}
