/*
 * Shows the main form and runs the event loop; the shell, declared first, outlives the form given
 * it.
 */
#include "form/main_form.h"
#include "shell/desktop_shell.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    DesktopShell shell;
    Tmain_Form main_Form(QApplication::applicationFilePath(), shell);
    main_Form.show();
    return QApplication::exec();
}
