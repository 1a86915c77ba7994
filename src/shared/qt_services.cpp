/*
 * Shows the program's questions and file dialogs, and reaches the clipboard and sound output,
 * through Qt. Each dialog takes its parent from owner() and holds the caller until it is answered;
 * the result is then turned into the program's own codes, an empty file name or no value. File
 * filters pass through QtFilter first, because Qt expects another notation. The sound player keeps
 * its effect, its temporary file and the bytes in that file between calls, and these three have to
 * stay in step.
 */
#include "shared/qt_services.h"

#include "shared/main_window_ref.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QSoundEffect>
#include <QStringList>
#include <QUrl>

MsgAnswer QtPrompter::MsgBox(const QString& text, MsgButtons buttons, const QString& title, MsgIcon icon) {
    QMessageBox box(owner());
    box.setWindowTitle(title.isEmpty() ? QString::fromLatin1(APP_TITLE) : title);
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
    const QString text = QInputDialog::getText(owner(), title.isEmpty() ? QString::fromLatin1(APP_TITLE) : title,
                                               prompt, QLineEdit::Normal, defaultText, &ok);
    // OK on an empty field gives an empty text, which callers can tell from a cancel by the
    // missing value.
    if (!ok) return std::nullopt;
    return text;
}

QString QtPrompter::QtFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Takes description and patterns in pairs, so a last part without a partner is dropped.
    // "Images|*.bin;*.rom" becomes "Images (*.bin *.rom)", as Qt separates patterns by blanks.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts.at(i);
        const QString patterns = QString(parts.at(i + 1)).replace(u';', u' ');
        // A description that already has a bracket stays as it is, and Qt then filters by what
        // that bracket holds, not by the patterns after the bar.
        if (!desc.contains(u'(')) desc += QLatin1String(" (") + patterns + u')';
        out << desc;
    }
    // A filter without any bar yields no pair and is handed to Qt unchanged.
    if (out.isEmpty() && !filter.isEmpty()) out << filter;
    return out.join(QStringLiteral(";;"));
}

QString QtPrompter::OpenFileName(const QString& title, const QString& filter, const QString& initialPath) {
    return QFileDialog::getOpenFileName(owner(), title, initialPath, QtFilter(filter));
}

QString QtPrompter::SaveFileName(const QString& title, const QString& filter, const QString& initialPath) {
    return QFileDialog::getSaveFileName(owner(), title, initialPath, QtFilter(filter));
}

QString QtPrompter::SaveFileNameWithFilter(const QString& title, const QString& filter, const QString& initialPath,
                                          int32_t& filterIndex) {
    QFileDialog dialog(owner(), title, initialPath);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = QtFilter(filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    dialog.setNameFilters(filters);
    // "27C256 EPROM image (32 kB) (*.bin)" -> "bin": the first pattern in the last brackets.
    auto suffixOf = [](const QString& nameFilter) {
        // The last bracket counts, since a description may hold others, such as "(32 kB)".
        const qsizetype open = nameFilter.lastIndexOf(u'(');
        QString patterns = nameFilter.mid(open + 1);
        if (patterns.endsWith(u')')) patterns.chop(1);
        const QString first = patterns.section(u' ', 0, 0);
        // "*.bin" gives "bin", while "*.*" and "*" give an empty suffix, with which Qt appends
        // nothing to the typed name.
        return first.startsWith(QStringLiteral("*.")) && first.indexOf(u'*', 1) < 0 ? first.mid(2) : QString();
    };
    // The index counts from 1, so 2 selects filters.at(1). An index out of range leaves the
    // dialog's own first choice and sets no suffix here.
    if (filterIndex >= 1 && filterIndex <= filters.size()) {
        dialog.selectNameFilter(filters.at(filterIndex - 1));
        dialog.setDefaultSuffix(suffixOf(filters.at(filterIndex - 1)));
    }
    // Keeps the suffix in step when the user switches filters; otherwise a name typed without an
    // extension would get that of the filter shown first. The dialog can be captured by reference
    // because the connection ends with it.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, suffixOf](const QString& f) { dialog.setDefaultSuffix(suffixOf(f)); });
    // Leaving here keeps filterIndex as the caller passed it, so a cancel does not change the
    // remembered filter.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    // The chosen filter is found by its text, so of two identical filters the first one's index is
    // reported.
    const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
    if (chosen >= 0) filterIndex = static_cast<int32_t>(chosen + 1);
    return dialog.selectedFiles().constFirst();
}

// The QPointer turns null when its window is destroyed, so later dialogs fall back to
// Misc_DialogOwner instead of using a dangling parent.
QWidget* QtPrompter::owner() const { return owner_ ? owner_.data() : Misc_DialogOwner(); }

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

// The effect goes first, in the body; file_ is destroyed after it, so the temporary file is
// removed only once nothing plays from it.
QtSoundPlayer::~QtSoundPlayer() { delete effect_; }

void QtSoundPlayer::Play(const QByteArray& wav) {
    if (wav.isEmpty()) return;
    if (!effect_) effect_ = new QSoundEffect();
    effect_->stop();
    // The same bytes played again reuse the loaded file and need no disk write.
    if (wav != loaded_) {
        // QSoundEffect plays from a URL, so the bytes go once to a private
        // file in the system's temporary folder; a bare name would land in the
        // working folder, which may be read-only or the user's own. The file
        // goes when another sound replaces it or the player ends.
        auto file = std::make_unique<QTemporaryFile>(
            QDir(QDir::tempPath()).filePath(QStringLiteral("brightmoor-XXXXXX.wav")));
        // The flush brings the bytes to disk before the effect opens the file by name. On failure
        // file_ and loaded_ still describe the earlier sound, so that one stays playable and this
        // one is written anew at its next Play.
        if (!file->open() || file->write(wav) != wav.size() || !file->flush()) return;
        effect_->setSource(QUrl::fromLocalFile(file->fileName()));
        file_ = std::move(file);  // nothing plays from the previous file any more
        loaded_ = wav;
    }
    effect_->play();
}

void QtSoundPlayer::Stop() {
    if (effect_) effect_->stop();
}
