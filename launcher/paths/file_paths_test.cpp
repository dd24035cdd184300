/*
 * Checks the path routines, those that depend on the current directory or on real files inside a
 * fixture and the purely textual ones without it. The fixture makes a folder and an empty file in
 * a fresh temporary directory and then enters it, so relative and absolute names can be compared
 * for the same entries.
 */
#include "paths/file_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>

// GoogleTest finds this printer by argument-dependent lookup in QString's own namespace, the
// global one, so it must stay outside the unnamed namespace below.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Works inside a temporary directory and gives the process its current directory back.
class FilePathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder"));
        QFile file(m_dir.filePath("file.sh"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        m_root = QDir(m_dir.path()).canonicalPath();
        ASSERT_TRUE(QDir::setCurrent(m_root));
    }
    // Runs before m_dir is destroyed, so the process has left the temporary directory by the time
    // it is deleted.
    void TearDown() override { QDir::setCurrent(m_startDir); }

    QString InDir(const QString& name) const { return m_root + u'/' + name; }

    const QString m_startDir = QDir::currentPath();
    QTemporaryDir m_dir;
    QString m_root; // m_dir without symbolic links, as the current directory reads
};

TEST_F(FilePathsTest, ExpandFileNameResolvesAgainstTheCurrentDirectory) {
    const QString parent = QFileInfo(m_root).path();
    const struct {
        QString name;
        QString expanded;
    } cases[] = {
        {"tools/a.sh", InDir("tools/a.sh")},
        {"./a.sh", InDir("a.sh")},
        {".//tools/../a.sh", InDir("a.sh")},
        {"../x/a.sh", parent + "/x/a.sh"},
        {"/opt/../usr/./bin/ls", "/usr/bin/ls"},
        {"/..", "/"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(ExpandFileName(c.name), c.expanded);
    }
}

TEST_F(FilePathsTest, ExpandFileNameRefusesFullPathsBeyondTheLimit) {
    const QString longest = u'/' + QString(kMaxFullPath - 1, u'x');
    EXPECT_EQ(ExpandFileName(longest), longest);
    EXPECT_EQ(ExpandFileName(longest + u'x'), "");
    // Characters count, not bytes.
    const QString wide = u'/' + QString(kMaxFullPath - 1, u'工');
    // The name takes 775 bytes in UTF-8 but has 259 characters, so it still fits.
    EXPECT_EQ(ExpandFileName(wide), wide);
    // A relative name that grows past the limit only once joined to the current directory.
    const QString relative(kMaxFullPath - m_root.size(), u'y');
    // Root and name add up to exactly 259 characters, and the slash that joins them makes 260.
    EXPECT_EQ(ExpandFileName(relative), "");
}

TEST(FileNames, ExtractFileDirKeepsOnlyTheRootsSlash) {
    EXPECT_EQ(ExtractFileDir("/a/b/c.sh"), "/a/b");
    // Only the closing slash goes, since it is the last one; b is not taken for a file.
    EXPECT_EQ(ExtractFileDir("/a/b/"), "/a/b");
    EXPECT_EQ(ExtractFileDir("/c.sh"), "/");
    EXPECT_EQ(ExtractFileDir("c.sh"), "");
}

TEST(FileNames, ChangeFileExtReplacesOnlyTheFilesExtension) {
    EXPECT_EQ(ChangeFileExt("/opt/quorvane", ".ini"), "/opt/quorvane.ini");
    EXPECT_EQ(ChangeFileExt("/opt/tools.new.exe", ".ini"), "/opt/tools.new.ini");
    EXPECT_EQ(ChangeFileExt("/opt/v1.2/quorvane", ".ini"), "/opt/v1.2/quorvane.ini");
    EXPECT_EQ(ChangeFileExt("quorvane.bin", ".ini"), "quorvane.ini");
}

TEST_F(FilePathsTest, FileExistsOnlyForFilesThatAreNoFolders) {
    EXPECT_TRUE(FileExists(InDir("file.sh")));
    EXPECT_TRUE(FileExists("file.sh"));
    EXPECT_FALSE(FileExists(InDir("folder")));
    EXPECT_FALSE(FileExists(InDir("missing.sh")));
    // The trailing slash asks for a directory, so looking up a plain file this way fails.
    EXPECT_FALSE(FileExists(InDir("file.sh/")));
    EXPECT_FALSE(FileExists(""));
}

TEST_F(FilePathsTest, ChDirChangesTheDirectoryOrTellsWhyNot) {
    // An error code converts to false when it holds no error, so false means success here.
    EXPECT_FALSE(ChDir(InDir("folder")));
    EXPECT_EQ(QDir::currentPath(), InDir("folder"));

    const std::error_code missing = ChDir(InDir("missing"));
    EXPECT_EQ(InOutErrorText(missing), "File not found");
    const std::error_code notAFolder = ChDir(InDir("file.sh"));
    EXPECT_EQ(InOutErrorText(notAFolder), "Invalid filename");
    // The two failed calls have left the current directory where the first one put it.
    EXPECT_EQ(QDir::currentPath(), InDir("folder"));
}

TEST(FileNames, InOutErrorTextNamesOtherFailures) {
    // These codes carry the generic category, whereas ChDir reports what the system gave; the
    // table must match both.
    const auto text = [](int code) { return InOutErrorText({code, std::generic_category()}); };
    EXPECT_EQ(text(EACCES), "File access denied");
    EXPECT_EQ(text(EMFILE), "Too many open files");
    EXPECT_EQ(text(ENOSPC), "Disk full");
    EXPECT_EQ(text(EIO), "I/O error 5");
}

} // namespace
