/*
 * Exercises the shared services from both sides: free functions such as Misc_MsgBox and
 * Misc_ProgressUpdate run against scripted fakes, while the Qt filter conversion and sound player
 * are called directly. A FakeServices object swaps the fakes in for its own scope, so it has to
 * exist before the calls it should catch. The sound test also redirects the process-wide working
 * folder and TMPDIR, and puts both back through a scope object.
 */
#include "shared/misc_resources.h"
#include "shared/qt_services.h"
#include "shared/services.h"
#include "support/fakes.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(Services, FakesAreInstalledAndRemoved) {
    {
        FakeServices fakes;
        EXPECT_EQ(Services().clock, &fakes.clock);
        Services().clock->SleepMs(6000);
        EXPECT_DOUBLE_EQ(fakes.clock.Elapsed(), 6.0);
        EXPECT_EQ(Misc_MsgBox("Hello"), MsgAnswer::OK);
        // An assertion that stops the test, because indexing an empty list below would be
        // undefined.
        ASSERT_EQ(fakes.prompter.Messages().size(), 1u);
        EXPECT_EQ(fakes.prompter.Messages()[0].title, QString("Brightmoor"));
    }
    // Defaults stand in again: never a null service.
    EXPECT_NE(Services().clock, nullptr);
    EXPECT_NE(Services().prompter, nullptr);
    EXPECT_EQ(Misc_MsgBox("Question?", MsgButtons::YesNoCancel), MsgAnswer::Cancel);
}

TEST(Services, ScriptedPrompterAnswersByRuleThenQueueThenDefault) {
    FakeServices fakes;
    fakes.prompter.AnswerWhen("Save", MsgAnswer::No);
    fakes.prompter.QueueAnswer(MsgAnswer::Yes);
    // The text contains "Save", so the rule answers and the queued Yes stays for the next
    // question. The third finds neither rule nor queue entry, falls back to No and is counted as
    // unanswered.
    EXPECT_EQ(Misc_MsgBox("Save changes?", MsgButtons::YesNoCancel), MsgAnswer::No);
    EXPECT_EQ(Misc_MsgBox("Continue?", MsgButtons::YesNo), MsgAnswer::Yes);
    EXPECT_EQ(Misc_MsgBox("Again?", MsgButtons::YesNo), MsgAnswer::No);
    EXPECT_EQ(fakes.prompter.Unanswered(), 1);
}

TEST(Services, FakeClockWrapsAtMidnightAndNotifies) {
    FakeClock clock(86399.5);
    double seen = -1;
    clock.OnTimeChanged([&](double t) { seen = t; });
    // 86399.5 + 1.0 passes 86400 and wraps to 0.5, yet the callback receives 1.0, not the wrapped
    // time of day.
    clock.Advance(1.0);
    EXPECT_NEAR(clock.SecondsSinceMidnight(), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(seen, 1.0);
}

TEST(Services, ProgressRecorderCancelsAtTheChosenUpdate) {
    FakeServices fakes;
    fakes.progress.CancelAtUpdate(2);
    int ticks = 0;
    fakes.progress.OnUpdate([&] { ++ticks; });
    Misc_ProgressUpdate(1);  // not active: nothing happens
    EXPECT_EQ(ticks, 0);
    Misc_ProgressStart("Working", 10);
    Misc_ProgressSetCancel(true);
    Misc_ProgressUpdate(1);
    EXPECT_FALSE(Misc_ProgressCancelled());
    // Moves the count from 1 to 2. This is the second update since the start, the earlier inactive
    // one not being counted, so the cancel falls here.
    Misc_ProgressUpdateSingle();
    EXPECT_TRUE(Misc_ProgressCancelled());
    EXPECT_EQ(fakes.progress.LastCount(), 2);
    Misc_ProgressEnd();
    EXPECT_FALSE(Misc_ProgressIsActive());
    EXPECT_EQ(ticks, 2);
}

TEST(Services, FileDialogFiltersBecomeQtFilters) {
    // A label that already shows its pattern is not given it twice; "All files" below has none and
    // gains "(*.*)".
    EXPECT_EQ(QtPrompter::QtFilter("EPROM images (*.bin)|*.bin"), QString("EPROM images (*.bin)"));
    EXPECT_EQ(QtPrompter::QtFilter("Logs (*.txt)|*.txt|All files|*.*"), QString("Logs (*.txt);;All files (*.*)"));
}

// Puts the working folder and the temporary folder into fresh folders of
// their own while it lives.
class FreshFolders {
public:
    // The folders are declared before the saved values, so both are created while TMPDIR still has
    // its old value.
    FreshFolders() : oldCurrent_(QDir::currentPath()), hadTmp_(qEnvironmentVariableIsSet("TMPDIR")), oldTmp_(qgetenv("TMPDIR")) {
        QDir::setCurrent(work.path());
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
    }
    ~FreshFolders() {
        // Runs before the members are destroyed, so the working folder is no longer current when
        // it is removed.
        QDir::setCurrent(oldCurrent_);
        // qgetenv gives an empty array for both an unset and an empty variable; the flag tells
        // them apart.
        if (hadTmp_)
            qputenv("TMPDIR", oldTmp_);
        else
            qunsetenv("TMPDIR");
    }
    static QStringList Files(const QTemporaryDir& d) { return QDir(d.path()).entryList(QDir::Files); }
    QTemporaryDir work, temp;

private:
    QString oldCurrent_;
    bool hadTmp_;
    QByteArray oldTmp_;
};

// The knock sound plays from a file of its own: in the temporary folder, never
// in the working folder, and gone once the player is.
TEST(Services, TheSoundPlayersFileStaysInTheTemporaryFolderWhileItPlays) {
    FreshFolders folders;
    ASSERT_EQ(QDir::currentPath(), folders.work.path());
    ASSERT_EQ(QDir::tempPath(), folders.temp.path());
    const QByteArray knock = Misc_LoadKnockSound();
    ASSERT_FALSE(knock.isEmpty());
    QByteArray other = knock;
    // Flipping one bit keeps the length equal, so only the content tells the two sounds apart. The
    // write detaches this copy and leaves knock unchanged.
    other[other.size() - 1] = static_cast<char>(other.at(other.size() - 1) ^ 0x10);
    {
        QtSoundPlayer player;
        player.Play(knock);
        const QStringList first = FreshFolders::Files(folders.temp);
        ASSERT_EQ(first.size(), 1);
        EXPECT_TRUE(first.first().startsWith("brightmoor-") && first.first().endsWith(".wav"))
            << first.first().toStdString();
        EXPECT_EQ(FreshFolders::Files(folders.work), QStringList());
        player.Play(knock);  // the same sound again: the same file
        EXPECT_EQ(FreshFolders::Files(folders.temp), first);
        player.Play(other);  // another sound takes the place of the first
        const QStringList second = FreshFolders::Files(folders.temp);
        EXPECT_EQ(second.size(), 1);
        EXPECT_NE(second, first);
        player.Stop();
    }
    EXPECT_EQ(FreshFolders::Files(folders.temp), QStringList());
    EXPECT_EQ(FreshFolders::Files(folders.work), QStringList());
}

}  // namespace
