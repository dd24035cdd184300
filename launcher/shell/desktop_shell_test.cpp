#include "shell/desktop_shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/wait.h>

#include <cerrno>

namespace {

void WriteFile(const QString& path, const QByteArray& bytes, QFile::Permissions extra = {}) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | extra));
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The desktop's opener is replaced by a handler that notes what it was given.
class DesktopShellTest : public QObject {
    Q_OBJECT

public slots:
    void openedByDesktop(const QUrl& url) { m_desktopOpened.append(url); }

private slots:
    void init();
    void cleanup();

    void opensAnExecutableDetachedInTheCurrentDirectory();
    void handsDocumentsAndFoldersToTheDesktop();

private:
    QList<QUrl> m_desktopOpened;
};

void DesktopShellTest::init() {
    m_desktopOpened.clear();
    QDesktopServices::setUrlHandler("file", this, "openedByDesktop");
}

void DesktopShellTest::cleanup() {
    QDesktopServices::unsetUrlHandler("file");
}

void DesktopShellTest::opensAnExecutableDetachedInTheCurrentDirectory() {
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    QVERIFY(QDir(root).mkdir("work"));
    // The tool reports its working directory, then holds on until the test lets it go (or gives
    // up after ten seconds, so that it never outlives a failed test by long).
    const QByteArray tool = "#!/bin/sh\n"
                            "report='" +
                            QFile::encodeName(root) +
                            "/cwd'\n"
                            "pwd -P > \"$report.part\" && mv \"$report.part\" \"$report\"\n"
                            "n=0\n"
                            "while [ ! -e ../release ] && [ $n -lt 500 ]; do\n"
                            "    sleep 0.02; n=$((n + 1))\n"
                            "done\n"
                            "touch ../finished\n";
    WriteFile(root + "/tool.sh", tool, QFile::ExeOwner);

    const QString startDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root + "/work"));
    DesktopShell().Open(root + "/tool.sh");
    QDir::setCurrent(startDir);

    // Open() has returned while the tool still runs, and the tool is no child of ours, so it
    // can never become a zombie here.
    QTRY_VERIFY(QFile::exists(root + "/cwd"));
    QCOMPARE(ReadAll(root + "/cwd").trimmed(), QFile::encodeName(root + "/work"));
    QVERIFY(!QFile::exists(root + "/finished"));
    QCOMPARE(::waitpid(-1, nullptr, WNOHANG), -1);
    QCOMPARE(errno, ECHILD);

    QVERIFY(QFile(root + "/release").open(QIODevice::WriteOnly));
    QTRY_VERIFY(QFile::exists(root + "/finished"));
    QVERIFY(m_desktopOpened.isEmpty());
}

void DesktopShellTest::handsDocumentsAndFoldersToTheDesktop() {
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    WriteFile(root + "/notes.txt", "not marked executable\n");
    // Marked executable, as every file on a FAT, NTFS or SMB mount is, but no program.
    WriteFile(root + "/readme.txt", "no interpreter line\n", QFile::ExeOwner);
    WriteFile(root + "/image.bin",
              QByteArray("\x7F"
                         "ELF\xFF\xFF\xFF\xFF",
                         8),
              QFile::ExeOwner);
    WriteFile(root + "/orphan.sh", "#!/nonexistent/interpreter\n", QFile::ExeOwner);
    const QStringList documents = {root + "/notes.txt", root + "/readme.txt", root + "/image.bin",
                                   root + "/orphan.sh"};

    DesktopShell shell;
    for (const QString& document : documents) {
        shell.Open(document);
    }
    shell.Explore(root);

    QList<QUrl> expected;
    for (const QString& path : documents + QStringList{root}) {
        expected.append(QUrl::fromLocalFile(path));
    }
    QCOMPARE(m_desktopOpened, expected);
}

QTEST_GUILESS_MAIN(DesktopShellTest)
#include "desktop_shell_test.moc"
