#include "shared/settings_health.h"

#include "shared/services.h"

#include <QStringList>
#include <utility>

namespace {

struct Health {
    bool told = false;  // a write failed in this run, and the user was told
    int32_t toldByWriter = 0;
    int32_t holds = 0;
    QStringList waiting;  // messages held back, in order
};

Health& health() {
    static Health h;
    return h;
}

}  // namespace

QString SettingsHealth_FailureText(const QString& why) {
    return QStringLiteral("The settings could not be saved: ") + why +
           QStringLiteral(".\r\n\r\nUntil this is put right, changes to the options, recent files, aux inputs, data "
                          "logging and auto-tune settings and window places will be lost when the program ends. "
                          "This message is not shown again until the program is started anew.");
}

void SettingsHealth_WriteFailed(const QString& why) {
    Health& h = health();
    if (h.toldByWriter > 0 || h.told) return;
    // Told before the message shows: its box lets events run, which may write settings again.
    h.told = true;
    SettingsHealth_Show(SettingsHealth_FailureText(why));
}

void SettingsHealth_Show(const QString& text) {
    Health& h = health();
    if (h.holds > 0) {
        h.waiting << text;
        return;
    }
    Misc_MsgBox(text, MsgButtons::OKOnly, QString::fromLatin1(APP_TITLE), MsgIcon::Exclamation);
}

void SettingsHealth_Reset() { health() = Health{}; }

SettingsHealth_ToldByWriter::SettingsHealth_ToldByWriter() { ++health().toldByWriter; }

SettingsHealth_ToldByWriter::~SettingsHealth_ToldByWriter() {
    if (health().toldByWriter > 0) --health().toldByWriter;
}

SettingsHealth_Hold::SettingsHealth_Hold() { ++health().holds; }

SettingsHealth_Hold::~SettingsHealth_Hold() {
    Health& h = health();
    if (h.holds > 0) --h.holds;
    if (h.holds > 0) return;
    // Taken first: a message shown here may bring another hold and more to show.
    const QStringList waiting = std::exchange(h.waiting, {});
    for (const QString& text : waiting) SettingsHealth_Show(text);
}
