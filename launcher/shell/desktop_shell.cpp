#include "shell/desktop_shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

void DesktopShell::Open(const QString& fileName) {
    // A detached start leaves no child behind to reap, and with no working directory of its
    // own the program inherits the launcher's current one. A file marked executable that the
    // system cannot start (no "#!" line, no binary of this machine, as every file on a FAT or
    // SMB mount is) is a document after all.
    if (QFileInfo(fileName).isExecutable() && QProcess::startDetached(fileName, {})) {
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

void DesktopShell::Explore(const QString& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
