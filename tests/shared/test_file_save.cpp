/*
 * Tests that a save either replaces a file completely or leaves the old one as it was and gives a
 * reason. Each fixture test starts with its own temporary folder holding one old file, then
 * compares the bytes and lists the folder afterwards, so that a leftover working file is noticed
 * as well.
 */
#include "shared/file_save.h"
#include "support/bytes.h"
#include "support/full_disk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class FileSave : public ::testing::Test {
protected:
    // A fatal failure in here makes googletest skip the test body. The file object closes at the
    // end of this method, so the old content is on disk before the test starts.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QFile old(dir.filePath("old.bin"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(oldContent);
    }
    QStringList Left() const {
        // Hidden entries are included so that a leftover file with a leading dot counts too. The
        // list is sorted by name, and the expected lists must follow that order.
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
    const QByteArray oldContent = QByteArray(100, '\x01');
};

TEST_F(FileSave, ReplacesTheOldFileWithTheWholeContent) {
    // Content and length both differ from the old 100 bytes, so a partial overwrite could not pass
    // for the new file.
    const QByteArray content(70000, '\x5A');
    const SaveResult result = Misc_SaveFile(dir.filePath("old.bin"), content);
    EXPECT_TRUE(result);
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(FileBytes(dir.filePath("old.bin")), content);
    EXPECT_EQ(Left(), QStringList({"old.bin"}));
}

TEST_F(FileSave, AFailureSaysWhyAndLeavesTheOldFile) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const std::pair<const char*, QString> cases[] = {
        {"no name", QString()},
        // No one can write below a regular file, not even root.
        {"a path through a file", dir.filePath("old.bin/sub.bin")},
        {"a folder", dir.filePath("folder")},
        {"a missing folder", dir.filePath("no/such/new.bin")},
    };
    for (const auto& [what, path] : cases) {
        SCOPED_TRACE(what);
        const SaveResult result = Misc_SaveFile(path, QByteArray(10, '\x02'));
        EXPECT_FALSE(result);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_EQ(FileBytes(dir.filePath("old.bin")), oldContent);
        EXPECT_EQ(Left(), QStringList({"folder", "old.bin"}));
    }
}

TEST_F(FileSave, AFullDiskIsNamedAsTheCauseAndTheOldFileStays) {
    for (const QString& name : {QStringLiteral("old.bin"), QStringLiteral("new.bin")}) {
        SCOPED_TRACE(name.toStdString());
        // Starting from success means that the failure checked below must have come from the call.
        SaveResult result = SaveResult::Saved();
        {
            const FullDisk full(4096);
            result = Misc_SaveFile(dir.filePath(name), QByteArray(70000, '\x5A'));
        }
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error, QString::fromLatin1(FILESAVE_DISK_FULL));
        EXPECT_EQ(FileBytes(dir.filePath("old.bin")), oldContent);
        // For the new name this shows that no partly written file stays behind.
        EXPECT_EQ(Left(), QStringList({"old.bin"}));
    }
    // With room again the same save goes through.
    EXPECT_TRUE(Misc_SaveFile(dir.filePath("old.bin"), QByteArray(70000, '\x5A')));
}

TEST(SaveResultTest, AFailureWithoutAReasonStillHasOne) {
    // An empty error text marks success elsewhere in these tests, so a failure built without a
    // reason is given one.
    EXPECT_EQ(SaveResult::Failed(QString()).error, "Unknown error");
    EXPECT_FALSE(SaveResult::Failed(QString()));
}

}  // namespace
