#pragma once

#include "ini/ini_file.h"
#include "skins/skin_data.h"

#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QToolBar;
class Shell;
class TbsSkinButtonsBar;

// The application title: the program's name on the desktop and the caption of its error box.
inline constexpr char kApplicationTitle[] = "Ostrevan";

// The launcher's one window: a tool bar, the groups of tools read from the INI file beside the
// executable, and a status bar with the full path of the last tool opened.
class Tmain_Form : public QWidget {
    Q_OBJECT

public:
    // exeName is the executable's full path: the INI file lies beside it, and its folder is the
    // launcher's own. Every tool and folder is opened through shell.
    Tmain_Form(QString exeName, Shell& shell, QWidget* parent = nullptr);
    ~Tmain_Form() override;

    // Components, named by their role.
    QToolBar* const bsSkinToolBarEx1;
    TbsSkinButtonsBar* const ToolList;
    QLabel* const DirName;
    TSkinData bsSkinData1;
    std::unique_ptr<TIniFile> ToolIni;

    // Event handlers.
    void FormCreate();
    void FormDestroy();
    // toolCaption is the caption of the clicked tool button of the open group.
    void RunProExecute(const QString& toolCaption);
    void OpenDirExecute();
    void bsSkinToolBarEx1Items0Click();
    void bsSkinToolBarEx1Items1Click();

private:
    void BuildToolBar();
    // Makes dir the current directory, or shows why that failed and returns false.
    bool ChangeDir(const QString& dir);
    void ShowToolNotFound();

    const QString m_exeName;
    Shell& m_shell;
};
