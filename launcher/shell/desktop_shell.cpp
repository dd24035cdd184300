#include "shell/desktop_shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

void DesktopShell::Open(const QString& fileName) {
    // A detached start leaves no child behind to reap, and with no working directory of its
    // own the program inherits the launcher's current one.
    if (QFileInfo(fileName).isExecutable()) {
        QProcess::startDetached(fileName, {});
    } else {
        QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
    }
}

void DesktopShell::Explore(const QString& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
