// The settings store on a real file: every write is checked against what
// reached the file, a write that did not says why, and the first such write
// of a run is told to the user once. A file that cannot be read, or holds
// garbage, reads as defaults.

#include "shared/settings_health.h"
#include "shared/system_services.h"
#include "support/fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString kMessageEnd =
    ".\r\n\r\nUntil this is put right, changes to the options, recent files, aux inputs, data logging and auto-tune "
    "settings and window places will be lost when the program ends. This message is not shown again until the "
    "program is started anew.";

bool WriteFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const QString& name) const { return dir.filePath(name); }

    FakeServices fakes;
    QTemporaryDir dir;
};

TEST_F(SettingsFile, WritesThatReachTheFileReadBackAndSayNothing) {
    const QString file = Path("Brightmoor.conf");
    {
        QtSettingsStore store(file);
        EXPECT_EQ(store.GetSetting("Options", "LH23", "2"), "2");
        EXPECT_EQ(store.SaveSetting("Options", "LH23", "0"), "");
        EXPECT_EQ(store.SaveSetting("PEMPartialChange", "EZK", "1"), "");
        EXPECT_EQ(store.DeleteSetting("PEMPartialChange", "EZK"), "");
        EXPECT_EQ(store.DeleteSetting("PEMPartialChange", "LH23"), "") << "a key that is not there";
    }
    QtSettingsStore again(file);
    EXPECT_EQ(again.GetSetting("Options", "LH23", "2"), "0");
    EXPECT_EQ(again.GetSetting("PEMPartialChange", "EZK", "-"), "-");
    EXPECT_TRUE(fakes.prompter.Messages().empty());
}

// No settings file, and its folder cannot be made (a file stands where it
// would go): every write says so, the user hears it once, and reading gives
// the defaults.
TEST_F(SettingsFile, AFolderThatCannotBeMadeIsNamedAndToldOnce) {
    ASSERT_TRUE(WriteFile(Path("config"), "not a folder"));
    const QString folder = Path("config/Brightmoor");
    QtSettingsStore store(folder + "/Brightmoor.conf");
    const QString why = "the folder " + folder + " could not be made";
    EXPECT_EQ(store.SaveSetting("RecentFiles", "1", "/home/user/tune.bin"), why);
    EXPECT_EQ(fakes.prompter.Texts(), QStringList{"The settings could not be saved: " + why + kMessageEnd});
    ASSERT_EQ(fakes.prompter.Messages().size(), 1u);
    EXPECT_EQ(fakes.prompter.Messages()[0].title, "Brightmoor");
    EXPECT_EQ(fakes.prompter.Messages()[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(store.SaveSetting("Appearance", "WindowState", "2"), why);
    EXPECT_EQ(store.DeleteSetting("PEMPartialChange", "LH23"), "") << "a key that is not there: nothing to save";
    EXPECT_EQ(fakes.prompter.Messages().size(), 1u) << "told once in a run";
    EXPECT_EQ(store.GetSetting("Appearance", "WindowState", "0"), "0");
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// A file of garbage reads as defaults, and the first write puts settings in
// its place: a write that went through, though the file read with a format
// error, is no failure.
TEST_F(SettingsFile, AFileOfGarbageReadsAsDefaultsAndIsWrittenOver) {
    const QString file = Path("Brightmoor.conf");
    QByteArray garbage;
    for (int i = 0; i < 3000; ++i) garbage.append(static_cast<char>((i * 7919 + 13) % 256));
    garbage.append("\n[Options\n=\xff\x00=[[[\n");
    ASSERT_TRUE(WriteFile(file, garbage));
    {
        QtSettingsStore store(file);
        EXPECT_EQ(store.GetSetting("Options", "LH23", "2"), "2");
        EXPECT_EQ(store.SaveSetting("Options", "LH23", "0"), "");
    }
    EXPECT_TRUE(fakes.prompter.Messages().empty());
    QtSettingsStore again(file);
    EXPECT_EQ(again.GetSetting("Options", "LH23", "2"), "0");
}

// The store that fails its writes stands in for a disk that is full or
// read-only: it reads what it holds, takes nothing, and is told once too.
TEST_F(SettingsFile, TheFakeStoreThatFailsItsWritesIsToldLikeARealOne) {
    fakes.settings.SaveSetting("Options", "LH23", "0");
    const QString why = "there is no space left on the disk that holds /home/user/.config/Brightmoor/Brightmoor.conf";
    fakes.settings.FailWrites(why);
    EXPECT_EQ(fakes.settings.SaveSetting("Options", "LH23", "2"), why);
    fakes.settings.DeleteSetting("Options", "LH23");
    EXPECT_EQ(fakes.settings.GetSetting("Options", "LH23", "-"), "0");
    EXPECT_EQ(fakes.settings.FailedWrites(), 2);
    EXPECT_EQ(fakes.prompter.Texts(), QStringList{"The settings could not be saved: " + why + kMessageEnd});
}

// A folder whose permissions were taken away, holding a settings file:
// what it holds still reads, every write fails and names the file. Root
// writes whatever the permissions say, so this runs only as another user;
// the store that fails its writes covers the case for root.
TEST_F(SettingsFile, AReadOnlyFolderReadsButTakesNoWrite) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
    const QString folder = Path("Brightmoor");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + "/Brightmoor.conf";
    ASSERT_TRUE(WriteFile(file, "[Appearance]\nWindowState=2\n"));
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner));
    ASSERT_TRUE(QFile::setPermissions(folder, readOnly));
    const QString why = "the file " + file + " is read-only";
    {
        QtSettingsStore store(file);
        EXPECT_EQ(store.GetSetting("Appearance", "WindowState", "0"), "2");
        EXPECT_EQ(store.SaveSetting("Appearance", "WindowState", "1"), why);
        EXPECT_EQ(store.SaveSetting("PEMPartialChange", "LH23", "1"), why);
    }
    EXPECT_EQ(fakes.prompter.Texts(), QStringList{"The settings could not be saved: " + why + kMessageEnd});
    QFile::setPermissions(folder, readOnly | QFileDevice::WriteOwner);
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "[Appearance]\nWindowState=2\n") << "the file is as it was";
}

// ---------------------------------------------------------------- told once, by whom, and when

TEST(SettingsHealth, AWriterThatTellsItselfIsNotTheOneToldAndAHoldDefersTheMessage) {
    FakeServices fakes;
    fakes.settings.FailWrites("the folder /x could not be made");
    {
        SettingsHealth_ToldByWriter told;
        EXPECT_EQ(fakes.settings.SaveSetting("PEMPartialChange", "LH23", "1"), "the folder /x could not be made");
    }
    EXPECT_TRUE(fakes.prompter.Messages().empty());
    {
        SettingsHealth_Hold outer;
        {
            SettingsHealth_Hold inner;
            fakes.settings.SaveSetting("LogChart", "DefaultX", "RPM");
            SettingsHealth_Show("and one of its own");
        }
        EXPECT_TRUE(fakes.prompter.Messages().empty()) << "held until the last hold goes";
    }
    EXPECT_EQ(fakes.prompter.Texts(),
              QStringList({"The settings could not be saved: the folder /x could not be made" + kMessageEnd,
                           "and one of its own"}));
    fakes.settings.SaveSetting("Appearance", "WindowState", "0");
    EXPECT_EQ(fakes.prompter.Messages().size(), 2u);
}

}  // namespace
