#pragma once
// Production services on Qt widgets: message and input boxes, file dialogs,
// the system clipboard and the sound effect player.

#include "shared/services.h"

#include <QPointer>
#include <QWidget>
#include <QTemporaryFile>
#include <memory>

class QSoundEffect;

class QtPrompter : public Prompter {
public:
    // Dialogs are owned by the given window; without one, by the modal dialog
    // in front or else the main window (Misc_DialogOwner).
    void SetOwner(QWidget* owner) { owner_ = owner; }
    MsgAnswer MsgBox(const QString& text, MsgButtons buttons, const QString& title, MsgIcon icon) override;
    std::optional<QString> InputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
    QString OpenFileName(const QString& title, const QString& filter, const QString& initialPath) override;
    QString SaveFileName(const QString& title, const QString& filter, const QString& initialPath) override;
    QString SaveFileNameWithFilter(const QString& title, const QString& filter, const QString& initialPath,
                                   int32_t& filterIndex) override;

    // "EPROM images (*.bin)|*.bin" -> "EPROM images (*.bin)"; pairs joined with ";;".
    static QString QtFilter(const QString& filter);

private:
    QWidget* owner() const;
    QPointer<QWidget> owner_;
};

class QtClipboard : public Clipboard {
public:
    std::optional<QString> GetText() override;
    bool SetText(const QString& text) override;
};

class QtSoundPlayer : public SoundPlayer {
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;
    void Play(const QByteArray& wav) override;
    void Stop() override;

private:
    std::unique_ptr<QTemporaryFile> file_;
    QByteArray loaded_;
    QSoundEffect* effect_ = nullptr;
};
