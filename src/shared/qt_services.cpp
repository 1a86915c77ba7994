#include "qt_services.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QSoundEffect>
#include <QStringList>
#include <QUrl>

MsgAnswer QtPrompter::MsgBox(const QString& text, MsgButtons buttons, const QString& title, MsgIcon icon) {
    QMessageBox box(owner_);
    box.setWindowTitle(title.isEmpty() ? QString(APP_TITLE) : title);
    box.setText(text);
    switch (icon) {
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::None: break;
    }
    QMessageBox::StandardButtons set;
    switch (buttons) {
    case MsgButtons::OKOnly: set = QMessageBox::Ok; break;
    case MsgButtons::OKCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MsgButtons::AbortRetryIgnore: set = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
    case MsgButtons::YesNoCancel: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case MsgButtons::YesNo: set = QMessageBox::Yes | QMessageBox::No; break;
    case MsgButtons::RetryCancel: set = QMessageBox::Retry | QMessageBox::Cancel; break;
    }
    box.setStandardButtons(set);
    const int r = box.exec();
    switch (r) {
    case QMessageBox::Ok: return MsgAnswer::OK;
    case QMessageBox::Abort: return MsgAnswer::Abort;
    case QMessageBox::Retry: return MsgAnswer::Retry;
    case QMessageBox::Ignore: return MsgAnswer::Ignore;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    default:
        // Closing the box with Escape or the window button counts as its "no" answer.
        if (buttons == MsgButtons::OKOnly) return MsgAnswer::OK;
        if (buttons == MsgButtons::YesNo) return MsgAnswer::No;
        return MsgAnswer::Cancel;
    }
}

std::optional<QString> QtPrompter::InputBox(const QString& prompt, const QString& title, const QString& defaultText) {
    bool ok = false;
    const QString text = QInputDialog::getText(owner_, title.isEmpty() ? QString(APP_TITLE) : title, prompt,
                                               QLineEdit::Normal, defaultText, &ok);
    if (!ok) return std::nullopt;
    return text;
}

QString QtPrompter::QtFilter(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts.at(i);
        const QString patterns = QString(parts.at(i + 1)).replace(';', ' ');
        if (!desc.contains('(')) desc += " (" + patterns + ")";
        out << desc;
    }
    if (out.isEmpty() && !filter.isEmpty()) out << filter;
    return out.join(";;");
}

QString QtPrompter::OpenFileName(const QString& title, const QString& filter, const QString& initialPath) {
    return QFileDialog::getOpenFileName(owner_, title, initialPath, QtFilter(filter));
}

QString QtPrompter::SaveFileName(const QString& title, const QString& filter, const QString& initialPath) {
    return QFileDialog::getSaveFileName(owner_, title, initialPath, QtFilter(filter));
}

std::optional<QString> QtClipboard::GetText() {
    QClipboard* cb = QGuiApplication::clipboard();
    if (!cb) return std::nullopt;
    return cb->text();
}

bool QtClipboard::SetText(const QString& text) {
    QClipboard* cb = QGuiApplication::clipboard();
    if (!cb) return false;
    cb->setText(text);
    return true;
}

QtSoundPlayer::QtSoundPlayer() = default;

QtSoundPlayer::~QtSoundPlayer() { delete effect_; }

void QtSoundPlayer::Play(const QByteArray& wav) {
    if (wav.isEmpty()) return;
    if (!effect_) effect_ = new QSoundEffect();
    effect_->stop();
    if (wav != loaded_) {
        // QSoundEffect plays from a URL, so the bytes go to a private temporary file once.
        auto file = std::make_unique<QTemporaryFile>(QStringLiteral("brightmoor-XXXXXX.wav"));
        if (!file->open() || file->write(wav) != wav.size() || !file->flush()) return;
        file_ = std::move(file);
        loaded_ = wav;
        effect_->setSource(QUrl::fromLocalFile(file_->fileName()));
    }
    effect_->play();
}

void QtSoundPlayer::Stop() {
    if (effect_) effect_->stop();
}
