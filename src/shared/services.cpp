#include "shared/services.h"

#include "shared/settings_health.h"
#include "shared/system_services.h"

#include <QHash>

namespace {

class MemorySettings : public SettingsStore {
public:
    QString GetSetting(const QString& section, const QString& key, const QString& defaultValue) override {
        return values_.value(section + u'/' + key, defaultValue);
    }

protected:
    QString Store(const QString& section, const QString& key, const QString& value) override {
        values_.insert(section + u'/' + key, value);
        // An insert into memory cannot be refused, so the empty text, meaning success, is the only
        // result.
        return {};
    }
    QString Remove(const QString& section, const QString& key) override {
        values_.remove(section + u'/' + key);
        return {};
    }

private:
    QHash<QString, QString> values_;
};

class CancellingPrompter : public Prompter {
public:
    MsgAnswer MsgBox(const QString&, MsgButtons buttons, const QString&, MsgIcon) override {
        // Picks the answer that commits to least among the buttons offered; the default covers the
        // sets that have a Cancel button.
        switch (buttons) {
        case MsgButtons::OKOnly: return MsgAnswer::OK;
        case MsgButtons::YesNo: return MsgAnswer::No;
        case MsgButtons::AbortRetryIgnore: return MsgAnswer::Abort;
        default: return MsgAnswer::Cancel;
        }
    }
    std::optional<QString> InputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }
    QString OpenFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(const QString&, const QString&, const QString&) override { return {}; }
};

// Tracks only whether the display is open, which is what Misc_ProgressBorrow needs to choose
// between giving back and closing.
class SilentProgress : public Progress {
public:
    void Start(const QString&, int32_t) override { active_ = true; }
    void Update(int32_t) override {}
    void UpdateSingle() override {}
    void SetCancel(bool) override {}
    bool Cancelled() override { return false; }
    void End() override { active_ = false; }
    bool Active() override { return active_; }
    void SetBusyCursor(bool) override {}
    ProgressShown Shown() override { return {}; }
    void Show(const ProgressShown&) override {}

private:
    bool active_ = false;
};

class SilentSound : public SoundPlayer {
public:
    void Play(const QByteArray&) override {}
    void Stop() override {}
};

class MemoryClipboard : public Clipboard {
public:
    std::optional<QString> GetText() override { return text_; }
    bool SetText(const QString& text) override {
        text_ = text;
        return true;
    }

private:
    QString text_;
};

struct Defaults {
    SystemClock clock;
    MemorySettings settings;
    CancellingPrompter prompter;
    SilentProgress progress;
    SilentSound sound;
    MemoryClipboard clipboard;
};

// Built at the first call, so it is ready even for a caller that runs during static
// initialization, and its members keep their addresses for the registry's pointers.
Defaults& defaults() {
    static Defaults d;
    return d;
}

ServiceRegistry makeDefaults() {
    ServiceRegistry r;
    r.clock = &defaults().clock;
    r.settings = &defaults().settings;
    r.prompter = &defaults().prompter;
    r.progress = &defaults().progress;
    r.sound = &defaults().sound;
    r.clipboard = &defaults().clipboard;
    r.hid = nullptr;
    return r;
}

// A settings write that did not reach the store, reported as it is returned.
QString reported(const QString& why) {
    if (!why.isEmpty()) SettingsHealth_WriteFailed(why);
    return why;
}

}  // namespace

SettingsStore::SettingsStore() {
    static int64_t made = 0;
    identity_ = ++made;
}

QString SettingsStore::SaveSetting(const QString& section, const QString& key, const QString& value) {
    // A store implements only the write itself; going through here is what gets its failure
    // reported.
    return reported(Store(section, key, value));
}

QString SettingsStore::DeleteSetting(const QString& section, const QString& key) {
    return reported(Remove(section, key));
}

ServiceRegistry& Services() {
    static ServiceRegistry registry = makeDefaults();
    return registry;
}

void Services_ResetToDefaults() { Services() = makeDefaults(); }

MsgAnswer Misc_MsgBox(const QString& text, MsgButtons buttons, const QString& title, MsgIcon icon) {
    return Services().prompter->MsgBox(text, buttons, title.isEmpty() ? QString::fromLatin1(APP_TITLE) : title, icon);
}

void Misc_ProgressStart(const QString& caption, int32_t total) { Services().progress->Start(caption, total); }
void Misc_ProgressUpdate(int32_t count) { Services().progress->Update(count); }
void Misc_ProgressUpdateSingle() { Services().progress->UpdateSingle(); }
void Misc_ProgressSetCancel(bool show) { Services().progress->SetCancel(show); }
bool Misc_ProgressCancelled() { return Services().progress->Cancelled(); }
void Misc_ProgressEnd() { Services().progress->End(); }
bool Misc_ProgressIsActive() { return Services().progress->Active(); }
void Misc_SetBusyCursor(bool busy) { Services().progress->SetBusyCursor(busy); }

Misc_ProgressBorrow::Misc_ProgressBorrow(const QString& caption, int32_t total) {
    // The snapshot has to come before the start below, which puts the new caption and total in the
    // display.
    if (Misc_ProgressIsActive()) outer_ = Services().progress->Shown();
    Misc_ProgressStart(caption, total);
}

Misc_ProgressBorrow::~Misc_ProgressBorrow() {
    // The choice was fixed at construction: with a snapshot the display stays open for the outer
    // operation, and nested borrows each put back what they found.
    if (outer_)
        Services().progress->Show(*outer_);
    else
        Misc_ProgressEnd();
}
