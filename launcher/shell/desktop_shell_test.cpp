#include "shell/desktop_shell.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>

#include <cerrno>

namespace {

void WriteExecutable(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class DesktopShellTest : public QObject {
    Q_OBJECT

private slots:
    void opensAnExecutableDetachedInTheCurrentDirectory();
};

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
    WriteExecutable(root + "/tool.sh", tool);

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
}

QTEST_GUILESS_MAIN(DesktopShellTest)
#include "desktop_shell_test.moc"
