#include "shared/file_save.h"
#include "support/bytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class FileSave : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QFile old(dir.filePath("old.bin"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(oldContent);
    }
    QStringList Left() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
    const QByteArray oldContent = QByteArray(100, '\x01');
};

TEST_F(FileSave, ReplacesTheOldFileWithTheWholeContent) {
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

TEST(SaveResultTest, AFailureWithoutAReasonStillHasOne) {
    EXPECT_EQ(SaveResult::Failed(QString()).error, "Unknown error");
    EXPECT_FALSE(SaveResult::Failed(QString()));
}

}  // namespace
