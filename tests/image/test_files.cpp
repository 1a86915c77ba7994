// EPROM files: loading, saving in every chip size, the working and file
// forms, the signature, and what failures leave behind.

#include "image_fixture.h"
#include "support/bytes.h"
#include "support/full_disk.h"

#include <QDir>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace {

// The explicit length makes the array independent of any terminating zero.
QByteArray Signature() { return QByteArray(EPROM_SIGNATURE, EPROM_SIGNATURE_LENGTH); }

// An LH 2.3 image as it lies in a file: its patch sites hold the file form.
ImageBuilder LH23FileForm() {
    // Each map cell gets a value of its own, 0x400 * y + x, so column 3 of row 1 holds 0x403 and a
    // swapped or shifted cell would show.
    ImageBuilder b;
    b.LH23().Byte(0x3FEF, 8).Fill(0x0000, 0x40, 0x11).Map(0x3300, 16, 2, [](int x, int y) { return 0x400 * y + x; });
    // Loading turns these bytes into other values, for instance 0x00 at 0x30AE into 0x01 and 0x90
    // at 0x0054 into 0xB0. A builder that already held the working form would make the comparisons
    // below meaningless.
    b.Byte(0x30AE, 0x00).Byte(0x0054, 0x90).Byte(0x2C26, 0x90);
    for (int32_t a : {0x2567, 0x2751, 0x2778}) b.Bytes(a, {0xC2, 0xB1});
    return b;
}

ImageBuilder EZKFileForm() {
    // The counterpart for the ignition unit, with patch sites of its own, so that the load and
    // save test covers both conversions.
    ImageBuilder b;
    b.EZK().Byte(0x3FE5, 8).Bytes(0x04B7, {0x91, 0xD5, 0x91, 0xE4}).Byte(0x043F, 0x00).Fill(0x1000, 256, 0x50);
    return b;
}

// The temporary folder belongs to the fixture object: every test starts with an empty one, and it
// is removed with everything in it afterwards.
class FileTest : public ImageTest {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(FileTest, LoadingAppliesTheWorkingFormAndSavingRestoresTheFileForm) {
    for (const ImageBuilder& fileForm : {LH23FileForm(), EZKFileForm()}) {
        EPROM e = Loaded(fileForm);
        EXPECT_FALSE(e.HasBeenModified());
        EXPECT_NE(e.GetImage(), fileForm.Bytes());  // the patch sites hold the working form
        // Format 0 leaves the choice to the object, which settles on the 32 kB chip here.
        ASSERT_TRUE(e.SaveToFile(Path("out.bin"), 0));
        EXPECT_EQ(e.GetFileFormat(), EPROMFILEFORMAT_27C256);

        QByteArray expected = fileForm.Bytes();
        // Saving adds the signature to the erased area. It replaces as many bytes as it brings, so
        // the image keeps its 16 kB.
        expected.replace(EPROM_SIGNATURE_ADDRESS, EPROM_SIGNATURE_LENGTH, Signature());
        // The 32 kB chip holds the 16 kB image twice, so the file must be two equal halves.
        EXPECT_EQ(FileBytes(Path("out.bin")), expected + expected);
        // Back in the working form, signature kept, nothing unsaved.
        EXPECT_EQ(e.GetImage().mid(EPROM_SIGNATURE_ADDRESS, EPROM_SIGNATURE_LENGTH), Signature());
        EXPECT_FALSE(e.HasBeenModified());
        // Loading the written content again must give the very image that the object kept after
        // saving, so nothing of the file form may linger in memory.
        EXPECT_EQ(e.GetImage(), Loaded(ImageBuilder().Bytes(0, expected)).GetImage());
    }
}

TEST_F(FileTest, WorkingAndFileFormValuesOfLH23) {
    EPROM e = Loaded(LH23FileForm());
    EXPECT_EQ(e.ReadByte(0x30AE), 0x01);
    EXPECT_EQ(e.ReadByte(0x0054), 0xB0);
    // This is the second byte of the pair at 0x2567, which the file holds as 0xB1.
    EXPECT_EQ(e.ReadByte(0x2568), 0x00);
    // An edit of a patch site is undone by saving: the image stays in working form.
    e.WriteByte(0x30AE, 0x77);
    ASSERT_TRUE(e.SaveToFile(Path("lh.bin"), EPROMFILEFORMAT_27C128));
    // The file gets the fixed file-form value, neither the edited 0x77 nor the working 0x01.
    EXPECT_EQ(static_cast<uint8_t>(FileBytes(Path("lh.bin")).at(0x30AE)), 0x00);
    EXPECT_EQ(e.ReadByte(0x30AE), 0x01);
}

// fileLength must be a whole multiple of imageSize, because the test divides one by the other to
// get the number of copies.
struct ChipCase {
    int32_t imageSize;
    int16_t format;
    int32_t fileLength;
};

class ChipRoundTrip : public FileTest, public ::testing::WithParamInterface<ChipCase> {};

TEST_P(ChipRoundTrip, SaveThenLoadGivesTheSameImage) {
    const ChipCase& c = GetParam();
    // The 16 kB source has patch sites and a recognised type; the 4 kB one is a plain,
    // unrecognised image.
    const ImageBuilder source = c.imageSize == 16384 ? LH23FileForm() : ImageBuilder(4096).Fill(0x100, 50, 0x42);
    EPROM e = Loaded(source);
    // An edit before saving makes sure that the file comes from the current image and not from the
    // content once loaded.
    e.WriteByte(0x200, 0x5A);
    const QString path = Path("chip.bin");
    ASSERT_TRUE(e.SaveToFile(path, c.format));
    EXPECT_EQ(e.GetFileName(), path);
    EXPECT_EQ(e.GetFileFormat(), c.format);
    EXPECT_FALSE(e.HasBeenModified());

    const QByteArray file = FileBytes(path);
    ASSERT_EQ(file.size(), c.fileLength);
    const QByteArray oneCopy = file.left(c.imageSize);
    // A 64 kB chip with a 16 kB image must hold 65536 / 16384 = 4 equal copies.
    EXPECT_EQ(file, oneCopy.repeated(c.fileLength / c.imageSize));

    // Loads into a fresh object, so that nothing can survive from the one that saved.
    EPROM reloaded;
    ASSERT_EQ(reloaded.LoadFromFile(path), QString());
    EXPECT_EQ(reloaded.GetFileFormat(), c.format);
    EXPECT_EQ(reloaded.GetFileName(), path);
    EXPECT_FALSE(reloaded.HasBeenModified());
    EXPECT_EQ(reloaded.GetImageVariant(), e.GetImageVariant());
    // A 4 kB image in a 16 kB chip comes back as the whole chip.
    const int32_t copiesBack = std::min(c.fileLength, 16384) / c.imageSize;
    // At most 16 kB come back. For the 64 kB chip that is min(65536, 16384) / 16384 = 1 copy, for
    // the 4 kB image in a 16 kB chip 16384 / 4096 = 4 copies.
    EXPECT_EQ(reloaded.GetImage(), e.GetImage().repeated(copiesBack));
}

INSTANTIATE_TEST_SUITE_P(Formats, ChipRoundTrip,
                         ::testing::Values(ChipCase{16384, EPROMFILEFORMAT_27C128, 16384},
                                           ChipCase{16384, EPROMFILEFORMAT_27C256, 32768},
                                           ChipCase{16384, EPROMFILEFORMAT_27C512, 65536},
                                           ChipCase{4096, EPROMFILEFORMAT_27C32, 4096},
                                           ChipCase{4096, EPROMFILEFORMAT_27C128, 16384}));

TEST_F(FileTest, LargerChipsGiveTheirTop16kB) {
    // The lower part is all 0x00 and the upper one starts with 0x33, so the byte at 50 tells which
    // part was loaded.
    const QByteArray lower = ImageBuilder().Fill(0, 16384, 0x00).Bytes();
    const QByteArray upper = ImageBuilder().LH23().Fill(0, 100, 0x33).Bytes();
    ASSERT_TRUE(ImageBuilder::WriteFile(Path("27c256.bin"), lower + upper));
    // Three lower parts come first, so a loader that took the first, second or third 16 kB would
    // be caught.
    ASSERT_TRUE(ImageBuilder::WriteFile(Path("27c512.bin"), lower + lower + lower + upper));
    for (const char* name : {"27c256.bin", "27c512.bin"}) {
        EPROM e;
        ASSERT_EQ(e.LoadFromFile(Path(name)), QString());
        EXPECT_EQ(e.GetImageVariant(), IMAGEVARIANT_LH23);
        EXPECT_EQ(e.ReadByte(50), 0x33);
        EXPECT_EQ(e.GetImage().size(), 16384);
    }
}

TEST_F(FileTest, SmallChipLoadsAsA4kBUnrecognisedImage) {
    ASSERT_TRUE(ImageBuilder::WriteFile(Path("small.bin"), ImageBuilder(4096).Byte(0, 1).Bytes()));
    EPROM e;
    ASSERT_EQ(e.LoadFromFile(Path("small.bin")), QString());
    EXPECT_EQ(e.GetFileFormat(), EPROMFILEFORMAT_27C32);
    EXPECT_EQ(e.GetImage().size(), 4096);
    EXPECT_EQ(e.GetImageVariant(), IMAGEVARIANT_NONE);
    EXPECT_EQ(e.GetFileFormatName(e.GetFileFormat()), "27C32 EPROM binary (4 kB)");
}

TEST_F(FileTest, SignatureOnlyWhereItsAreaIsErased) {
    ImageBuilder used = LH23FileForm();
    // One used byte within the area is enough to keep the whole signature out; a partly written
    // one would destroy foreign data.
    used.Byte(EPROM_SIGNATURE_ADDRESS + 28, 0x00);
    EPROM e = Loaded(used);
    ASSERT_TRUE(e.SaveToFile(Path("used.bin"), EPROMFILEFORMAT_27C128));
    const QByteArray area = used.Bytes().mid(EPROM_SIGNATURE_ADDRESS, EPROM_SIGNATURE_LENGTH);
    EXPECT_EQ(FileBytes(Path("used.bin")).mid(EPROM_SIGNATURE_ADDRESS, EPROM_SIGNATURE_LENGTH), area);
    // The image in memory must stay free of the signature as well, not only the file.
    EXPECT_EQ(e.GetImage().mid(EPROM_SIGNATURE_ADDRESS, EPROM_SIGNATURE_LENGTH), area);

    // Too short an image has no room for it.
    EPROM small = Loaded(ImageBuilder(4096));
    ASSERT_TRUE(small.SaveToFile(Path("small.bin"), EPROMFILEFORMAT_27C32));
    EXPECT_EQ(FileBytes(Path("small.bin")), ImageBuilder(4096).Bytes());
}

TEST_F(FileTest, ModifiedUntilSaved) {
    EPROM e = Loaded(LH23FileForm());
    EXPECT_FALSE(e.HasBeenModified());
    // An edit through the map access counts like one through WriteByte.
    e.WriteMapCell(3, 1, 1, 0x1111);
    EXPECT_TRUE(e.HasBeenModified());
    ASSERT_TRUE(e.SaveToFile(Path("m.bin")));
    EXPECT_FALSE(e.HasBeenModified());
    // What counts is whether the content differs, not whether a write was called.
    e.WriteByte(0x10, e.ReadByte(0x10));  // the same value: nothing differs
    EXPECT_FALSE(e.HasBeenModified());
}

// ---------------------------------------------------------------- failures

struct LoadFailure {
    const char* what;
    // A function and not a fixed path, because the temporary folder exists only once the test
    // runs.
    std::function<QString(const QString& dir)> path;  // prepares the input, returns its name
    const char* message;
};

void PrintTo(const LoadFailure& c, std::ostream* os) { *os << c.what; }

class LoadFailures : public FileTest, public ::testing::WithParamInterface<LoadFailure> {};

// A failed load must leave the object as it was, so the test first gives it a good file and an
// unsaved edit and then compares every part of its state.
TEST_P(LoadFailures, GiveTheirMessageAndChangeNothing) {
    const QString good = Path("good.bin");
    ASSERT_TRUE(ImageBuilder::WriteFile(good, LH23FileForm().ChipContent(32768)));
    EPROM e;
    ASSERT_EQ(e.LoadFromFile(good), QString());
    // After this edit the image and its saved copy differ. A failed load that overwrote either, or
    // made them equal, would show.
    e.WriteByte(0x100, 0x01);
    const QByteArray image = e.GetImage();
    // Taken through the test access, because the saved copy decides whether the object counts as
    // modified.
    const QByteArray saved = EPROMTestAccess::SavedCopy(e);

    EXPECT_EQ(e.LoadFromFile(GetParam().path(dir.path())), QString::fromLatin1(GetParam().message));
    EXPECT_EQ(e.GetImage(), image);
    EXPECT_EQ(EPROMTestAccess::SavedCopy(e), saved);
    EXPECT_EQ(e.GetFileName(), good);
    EXPECT_EQ(e.GetFileFormat(), EPROMFILEFORMAT_27C256);
    EXPECT_EQ(e.GetImageVariant(), IMAGEVARIANT_LH23);
}

// The content is the same byte throughout, so only the length can make the load fail.
QString FileOfLength(const QString& dir, const char* name, int length) {
    const QString path = dir + "/" + name;
    ImageBuilder::WriteFile(path, QByteArray(length, '\x5A'));
    return path;
}

// A whole, valid image file: only its name or its mode can make the load fail.
QString GoodImage(const QString& dir, const char* name) {
    const QString path = dir + "/" + name;
    ImageBuilder::WriteFile(path, LH23FileForm().ChipContent(32768));
    return path;
}

// The texts in `what` contain spaces, which gtest does not allow in test names. The cases are
// therefore named by index, and PrintTo supplies the readable text.
INSTANTIATE_TEST_SUITE_P(
    Inputs, LoadFailures,
    ::testing::Values(
        LoadFailure{"empty name", [](const QString&) { return QString(); }, EPROM_MSG_OPEN_FAILED},
        LoadFailure{"missing", [](const QString& d) { return d + "/missing.bin"; }, EPROM_MSG_OPEN_FAILED},
        LoadFailure{"directory",
                    [](const QString& d) {
                        // The folder is named like an image file, so the load cannot fail for its
                        // extension.
                        QDir(d).mkdir("folder.bin");
                        return d + "/folder.bin";
                    },
                    EPROM_MSG_OPEN_FAILED},
        LoadFailure{"not an ordinary file", [](const QString&) { return QStringLiteral("/dev/zero"); },
                    EPROM_MSG_OPEN_FAILED},
        LoadFailure{"hidden", [](const QString& d) { return GoodImage(d, ".tune.bin"); }, EPROM_MSG_OPEN_FAILED},
        // A path through a regular file: no one can open it, root included
        // (file permissions would not stop root).
        LoadFailure{"unreadable",
                    [](const QString& d) {
                        // Creates a regular file that the returned path then treats as a folder,
                        // which the system refuses.
                        GoodImage(d, "afile");
                        return d + "/afile/locked.bin";
                    },
                    EPROM_MSG_OPEN_FAILED},
        LoadFailure{"empty file", [](const QString& d) { return FileOfLength(d, "empty.bin", 0); },
                    EPROM_MSG_UNRECOGNIZED_FORMAT},
        LoadFailure{"one byte too many", [](const QString& d) { return FileOfLength(d, "long.bin", 16385); },
                    EPROM_MSG_UNRECOGNIZED_FORMAT},
        LoadFailure{"2 kB", [](const QString& d) { return FileOfLength(d, "ezf.bin", 2048); },
                    EPROM_MSG_UNRECOGNIZED_FORMAT}),
    [](const ::testing::TestParamInfo<LoadFailure>& info) { return "case" + std::to_string(info.index); });

// Writes beyond `bytes` fail for the lifetime of this object (as a full disk would).
class FileSizeLimit {
public:
    // The limit holds for the whole process and every file it writes, so an object of this class
    // should live only around the save under test.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        // By default SIGXFSZ ends the process. Ignored, it lets the write return an error instead,
        // which is what the save must handle. It has to be in place before the limit is set.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        // Lowers only the soft limit. The hard limit stays, since an unprivileged process could
        // not raise it again in the destructor.
        rlimit limit{bytes, old_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit goes back before the handler, so there is no moment with the low limit and the
        // deadly default signal.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// An imageSize of 16384 loads the image from the old file; other sizes are put in from an array,
// because no chip file would give them.
struct SaveFailure {
    const char* what;
    std::function<QString(const QString& dir)> path;
    int16_t format;
    int32_t imageSize;
    bool diskFull;
};

void PrintTo(const SaveFailure& c, std::ostream* os) { *os << c.what; }

class SaveFailures : public FileTest, public ::testing::WithParamInterface<SaveFailure> {};

// Most cases aim at old.bin itself, so a save that opened its target before checking everything
// would already have destroyed it.
TEST_P(SaveFailures, ReportFalseAndKeepTheOldFileAndTheObject) {
    const SaveFailure& c = GetParam();
    const QString old = Path("old.bin");
    const QByteArray oldContent(32768, '\x01');
    ASSERT_TRUE(ImageBuilder::WriteFile(old, oldContent));
    EPROM e;
    if (c.imageSize == 16384) {
        ASSERT_EQ(e.LoadFromFile(old), QString());
    } else {
        e.LoadFromArray(QByteArray(c.imageSize, '\x02'));
    }
    // Makes the image differ from the old file, so that a save which went through after all would
    // be seen in the file's content.
    e.WriteByte(0, 0x03);
    const QByteArray image = e.GetImage();
    const QString name = e.GetFileName();
    const int16_t format = e.GetFileFormat();
    // Recorded and not assumed, because the cases start from different images, one of them empty.
    const bool modified = e.HasBeenModified();
    const QString target = c.path(dir.path());

    // Starts as a success, so the check below can only pass if the save really returned a failure.
    SaveResult saved = SaveResult::Saved();
    if (c.diskFull) {
        // 20000 lies between one copy of 16384 bytes and the full 32768, so the write breaks off
        // in the middle of the file and not at its start. The inner scope lifts the limit before
        // the checks run.
        const FileSizeLimit limit(20000);
        saved = e.SaveToFile(target, c.format);
    } else {
        saved = e.SaveToFile(target, c.format);
    }
    EXPECT_FALSE(saved);
    // A caller shows this text to the user, so a bare false is not enough.
    EXPECT_FALSE(saved.error.isEmpty()) << "a failure says why";
    EXPECT_EQ(FileBytes(old), oldContent);
    EXPECT_EQ(e.GetImage(), image);
    EXPECT_EQ(e.HasBeenModified(), modified);
    EXPECT_EQ(e.GetFileName(), name);
    EXPECT_EQ(e.GetFileFormat(), format);
    // Nothing but the old file (and the folder of one case) is left behind.
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // Hidden files are listed too, so a leftover temporary file with a leading dot would be found.
    // Folders are not listed, which lets the case with a folder pass.
    EXPECT_EQ(left, QStringList{"old.bin"});
}

// The sizes are chosen to break one rule each: 16384 bytes do not fit into a 4 kB chip, and 16384
// / 5000 leaves a remainder. The formats 5 and -1 lie on either side of the known numbers.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFailures,
    ::testing::Values(
        SaveFailure{"empty name", [](const QString&) { return QString(); }, 0, 16384, false},
        SaveFailure{"a folder", [](const QString& d) {
                        QDir(d).mkdir("folder.bin");
                        return d + "/folder.bin";
                    }, 0, 16384, false},
        SaveFailure{"missing folder", [](const QString& d) { return d + "/no/such/folder.bin"; }, 0, 16384, false},
        // No one can write below a regular file, not even root.
        SaveFailure{"a path through a file", [](const QString& d) { return d + "/old.bin/sub.bin"; }, 0, 16384,
                    false},
        SaveFailure{"unknown format", [](const QString& d) { return d + "/old.bin"; }, 5, 16384, false},
        SaveFailure{"negative format", [](const QString& d) { return d + "/old.bin"; }, -1, 16384, false},
        SaveFailure{"chip smaller than the image", [](const QString& d) { return d + "/old.bin"; },
                    EPROMFILEFORMAT_27C32, 16384, false},
        SaveFailure{"no whole number of images", [](const QString& d) { return d + "/old.bin"; },
                    EPROMFILEFORMAT_27C128, 5000, false},
        SaveFailure{"no image at all", [](const QString& d) { return d + "/old.bin"; }, EPROMFILEFORMAT_27C128, 0,
                    false},
        SaveFailure{"disk full", [](const QString& d) { return d + "/old.bin"; }, EPROMFILEFORMAT_27C256, 16384,
                    true}),
    [](const ::testing::TestParamInfo<SaveFailure>& info) { return "case" + std::to_string(info.index); });

// The case above only asks for some error text; here it must be the one for a full disk.
TEST_F(FileTest, ASaveOntoAFullDiskNamesTheCauseAndKeepsTheOldFile) {
    const QString old = Path("old.bin");
    const QByteArray oldContent(32768, '\x01');
    ASSERT_TRUE(ImageBuilder::WriteFile(old, oldContent));
    EPROM e;
    ASSERT_EQ(e.LoadFromFile(old), QString());
    e.WriteByte(0, 0x03);
    SaveResult saved = SaveResult::Saved();
    {
        // Lasts only for the save, so the checks below can use the files normally again.
        const FullDisk full;
        saved = e.SaveToFile(old, EPROMFILEFORMAT_27C256);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(saved.error, QString::fromLatin1(FILESAVE_DISK_FULL));
    EXPECT_EQ(FileBytes(old), oldContent);
    // The edit is still unsaved, so the object must go on saying so; otherwise the user could
    // close it and lose the change.
    EXPECT_TRUE(e.HasBeenModified());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.bin"});
}

TEST_F(FileTest, SaveDialogFormatsFollowTheECUType) {
    const EPROM lh = Loaded(ImageBuilder().LH23());
    // The text consists of pairs of description and pattern, all separated by bars.
    EXPECT_EQ(lh.GetFileDialogFormats(), "27C128 EPROM image (16 kB) (*.bin)|*.bin|27C256 EPROM image (32 kB) "
                                         "(*.bin)|*.bin|27C512 EPROM image (64 kB) (*.bin)|*.bin");
    EXPECT_EQ(lh.GetDefaultSaveFormat(), EPROMFILEFORMAT_27C256);
    // Dialog entries count from 1 and depend on the type. This list starts with the 27C128, so
    // entry 1 is not format 1.
    EXPECT_EQ(lh.FileDialogFormat2FileFormat(1), EPROMFILEFORMAT_27C128);
    EXPECT_EQ(lh.FileDialogFormat2FileFormat(3), EPROMFILEFORMAT_27C512);
    // Three entries are offered, so 4 and 0 lie outside the list and give 0, the value for no
    // format.
    EXPECT_EQ(lh.FileDialogFormat2FileFormat(4), 0);
    EXPECT_EQ(lh.FileDialogFormat2FileFormat(0), 0);
    EXPECT_EQ(lh.FileFormat2FileDialogFormat(2), 1);
    // Format 1 is not in this list, so it has no entry and gives 0.
    EXPECT_EQ(lh.FileFormat2FileDialogFormat(1), 0);

    // A 4 kB type also offers the 27C32 as its first entry, which shifts the rest by one: four
    // entries, with format 4 at entry 4.
    const EPROM lh22 = Forced(IMAGEVARIANT_LH22_USA, ImageBuilder(4096));
    EXPECT_TRUE(lh22.GetFileDialogFormats().startsWith("27C32 EPROM image (4 kB) (*.bin)|*.bin|27C128 EPROM image"));
    EXPECT_EQ(lh22.FileDialogFormat2FileFormat(1), EPROMFILEFORMAT_27C32);
    EXPECT_EQ(lh22.FileDialogFormat2FileFormat(5), 0);
    EXPECT_EQ(lh22.FileFormat2FileDialogFormat(4), 4);

    EXPECT_EQ(EPROM::GetFileFormatName(4), "27C512 EPROM binary (64 kB)");
    // Numbers on either side of the known formats give an empty name and not a neighbouring one.
    EXPECT_EQ(EPROM::GetFileFormatName(5), "");
    EXPECT_EQ(EPROM::GetFileFormatName(0), "");
}

}  // namespace
