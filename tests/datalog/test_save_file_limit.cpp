// Saves on the program's real write path meeting a disk that takes only part
// of a file. A limit on the size of the files this process may write
// (RLIMIT_FSIZE, with SIGXFSZ ignored so that a write past it fails instead
// of ending the process) makes the system refuse the write as a full disk
// does, with no privileges needed; the limit holds for the whole process,
// so these cases have a program of their own. A content of 16 kB or less
// stays in the file's write buffer until the file is committed; a larger one
// is written at once: both must fail, say why, keep the old file byte for
// byte and leave no temporary file behind.

#include "datalog_fixture.h"

#include "datalog/datalog_file.h"
#include "datalog/log_file_format.h"
#include "image/eprom.h"
#include "support/bytes.h"
#include "support/image_builder.h"
#include "support/log_run_samples.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// While it lives, no file this process writes may grow past `bytes`.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &old_), 0);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0) << std::strerror(errno);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

// The system's words for a write past the limit ("File too large").
QString TooLarge() { return QString::fromLocal8Bit(std::strerror(EFBIG)); }

class SaveFileLimit : public DataLogTest {
protected:
    SaveFileLimit() { EXPECT_TRUE(dir.isValid()); }
    QString Path(const QString& name) const { return dir.filePath(name); }
    void Write(const QString& name, const QByteArray& bytes) const {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QStringList Left() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
};

TEST_F(SaveFileLimit, AnImageSaveThatTheDiskTakesOnlyInPartKeepsTheOldFile) {
    struct Case {
        const char* name;
        int16_t format;
        qsizetype fileLength;
        rlim_t limit;
    };
    const Case cases[] = {
        {"16 kB, cut at 4 kB", EPROMFILEFORMAT_27C128, 16384, 4096},
        {"16 kB, not a byte", EPROMFILEFORMAT_27C128, 16384, 0},
        {"16 kB, all but the last byte", EPROMFILEFORMAT_27C128, 16384, 16383},
        {"32 kB, cut at 4 kB", EPROMFILEFORMAT_27C256, 32768, 4096},
        {"32 kB, cut at 20 kB", EPROMFILEFORMAT_27C256, 32768, 20480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString old = Path("tune.bin");
        const QByteArray oldContent = ImageBuilder().LH23().ChipContent(static_cast<int32_t>(c.fileLength));
        ASSERT_TRUE(ImageBuilder::WriteFile(old, oldContent));
        EPROM e;
        ASSERT_EQ(e.LoadFromFile(old), QString());
        e.WriteByte(0x100, static_cast<uint8_t>(e.ReadByte(0x100) ^ 0xFF));

        SaveResult saved = SaveResult::Saved();
        {
            const FileSizeLimit limit(c.limit);
            saved = e.SaveToFile(old, c.format);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(saved.error, TooLarge());
        EXPECT_EQ(FileBytes(old), oldContent) << "the old file byte for byte";
        EXPECT_EQ(Left(), QStringList{"tune.bin"}) << "no temporary file left";
        EXPECT_TRUE(e.HasBeenModified());
        EXPECT_EQ(e.GetFileName(), old);

        // Without the limit the same save goes through.
        ASSERT_TRUE(e.SaveToFile(old, c.format));
        EXPECT_EQ(FileBytes(old).size(), c.fileLength);
        EXPECT_FALSE(e.HasBeenModified());
    }
}

TEST_F(SaveFileLimit, ARunSaveThatTheDiskTakesOnlyInPartKeepsTheOldFile) {
    struct Case {
        const char* name;
        int32_t rows;
        int cols;
        qsizetype from, to;  // the run file's size
        rlim_t limit;
    };
    const Case cases[] = {
        {"a few hundred bytes, cut at 100", 10, 4, 200, 1000, 100},
        {"a few hundred bytes, not a byte", 10, 4, 200, 1000, 0},
        {"a few kB, cut at 1 kB", 20, 38, 2000, 8000, 1024},
        {"just under 16 kB, cut at 4 kB", 90, 38, 12000, 16384, 4096},
        {"over 16 kB, cut at 4 kB", 200, 38, 16385, 100000, 4096},
    };
    const QByteArray oldContent("Time [s]\tRPM\r\n0.00\t850\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataLog_ResetState();
        int32_t tab = -1, slot = -1;
        ASSERT_TRUE(DataLog_NewRun(tab, slot));
        LogRunSamples_Fill(*DataLog_Runs().Model(slot), c.rows, c.cols);
        DataLog_MarkRunModified();
        const QByteArray bytes = DataLog_FileBytes(DataLog_Runs().Model(slot)->Table(), u'.');
        ASSERT_GE(bytes.size(), c.from);
        ASSERT_LE(bytes.size(), c.to);
        Write("Run 1.txt", oldContent);

        services.prompter.Clear();
        services.prompter.QueueSaveFile(Path("Run 1.txt"));
        MsgAnswer answer = MsgAnswer::Yes;
        {
            const FileSizeLimit limit(c.limit);
            answer = DataLog_SaveRun();
        }
        EXPECT_EQ(answer, MsgAnswer::Cancel);
        EXPECT_EQ(services.prompter.Texts(),
                  QStringList{QStringLiteral("Error when saving - file not saved\r\n\r\n") + TooLarge()});
        EXPECT_EQ(FileBytes(Path("Run 1.txt")), oldContent) << "the old file byte for byte";
        EXPECT_EQ(Left(), QStringList{"Run 1.txt"}) << "no temporary file left";
        EXPECT_EQ(Captions(), QStringList{"Run 1*"});

        // Without the limit the same save goes through.
        services.prompter.Clear();
        services.prompter.QueueSaveFile(Path("Run 1.txt"));
        EXPECT_EQ(DataLog_SaveRun(), MsgAnswer::Yes);
        EXPECT_EQ(FileBytes(Path("Run 1.txt")), bytes);
        EXPECT_EQ(Captions(), QStringList{"Run 1.txt"});
    }
}

}  // namespace
