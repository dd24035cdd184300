#include "form/main_form.h"

#include "shell/desktop_shell.h"
#include "shell/shell.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>

#include <functional>
#include <memory>

namespace {

// Stands in for the desktop: records what would have been opened or explored, and where the
// launcher stood at that moment.
class RecordingShell : public Shell {
public:
    struct Call {
        QString verb;
        QString path;
        QString currentDir;
    };

    void Open(const QString& fileName) override {
        calls.append({"open", fileName, QDir::currentPath()});
        if (onOpen) {
            onOpen();
        }
    }
    void Explore(const QString& folder) override {
        calls.append({"explore", folder, QDir::currentPath()});
    }

    QList<Call> calls;
    std::function<void()> onOpen;
};

// Answers every modal message box with one key press, as a user would, and keeps what the last
// one showed.
class BoxCloser {
public:
    explicit BoxCloser(Qt::Key key) {
        m_timer.callOnTimeout([this, key] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            ++count;
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons.clear();
            for (const QAbstractButton* button : box->buttons()) {
                buttons.append(button->text());
            }
            QTest::keyClick(box, key);
        });
        m_timer.start(kPollMilliseconds);
    }

    int count = 0;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;

private:
    static constexpr int kPollMilliseconds = 10; // a box is answered well before a person could
    QTimer m_timer;
};

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

void WriteTool(const QString& path, const QByteArray& script = "#!/bin/sh\n") {
    WriteFile(path, script);
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// The buttons of the open group, top to bottom.
QList<QAbstractButton*> OpenGroupsTools(const Tmain_Form& form) {
    return form.ToolList->currentWidget()->findChildren<QAbstractButton*>();
}

QStringList Captions(const QList<QAbstractButton*>& buttons) {
    QStringList captions;
    for (const QAbstractButton* button : buttons) {
        captions.append(button->text());
    }
    return captions;
}

void ClickTool(const Tmain_Form& form, const QString& caption) {
    for (QAbstractButton* button : OpenGroupsTools(form)) {
        if (button->text() == caption) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    QFAIL(qPrintable("no tool " + caption));
}

void ClickToolBarItem(const Tmain_Form& form, int item) {
    QAction* action = form.bsSkinToolBarEx1->actions().at(item);
    QTest::mouseClick(form.bsSkinToolBarEx1->widgetForAction(action), Qt::LeftButton);
}

} // namespace

// Every test works in a fresh folder: the launcher's own folder with its INI file, a tools
// folder, and a start folder that is the current directory when the window is created.
class MainFormTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsGroupsAndToolsInFileOrder();
    void withoutIniFileTheListIsEmpty();
    void clickLooksUpTheToolInTheOpenGroup();
    void clickStartsTheToolInItsOwnFolder();
    void relativeValueFollowsTheCurrentDirectory();
    void changedValueOpensTheNewPath();
    void missingToolShowsTheNotFoundBox_data();
    void missingToolShowsTheNotFoundBox();
    void failedReturnToOwnFolderShowsTheErrorBox();
    void openFolderExploresTheLastToolsFolder();
    void changeSkinCyclesThroughThreeSkins();
    void keepsItsLayoutInEverySkin();

private:
    std::unique_ptr<Tmain_Form> MakeForm(Shell& shell) {
        auto form = std::make_unique<Tmain_Form>(m_launcherDir + "/quorvane", shell);
        form->show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(form.get())); }();
        return form;
    }
    void WriteIni(const QByteArray& text) {
        WriteFile(m_launcherDir + "/quorvane.ini",
                  QByteArray(text).replace("%ROOT%", m_root.toUtf8()));
    }

    QString m_startCurrentDir;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    QString m_launcherDir;
    QString m_toolsDir;
    QString m_startDir;
};

void MainFormTest::init() {
    m_startCurrentDir = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = QDir(m_dir->path()).canonicalPath();
    m_launcherDir = m_root + "/launcher";
    m_toolsDir = m_root + "/tools";
    m_startDir = m_root + "/start";
    for (const QString& dir : {m_launcherDir, m_toolsDir, m_startDir}) {
        QVERIFY(QDir().mkpath(dir));
    }
    WriteTool(m_toolsDir + "/a.sh");
    WriteTool(m_toolsDir + "/b.sh");
    QVERIFY(QDir::setCurrent(m_startDir));
}

void MainFormTest::cleanup() {
    QDir::setCurrent(m_startCurrentDir);
    m_dir.reset();
}

void MainFormTest::showsGroupsAndToolsInFileOrder() {
    WriteIni("[B]\nzeta=x\nalpha=y\n[烧写工具]\n[A]\none=z\n");
    RecordingShell shell;
    const auto form = MakeForm(shell); // the current directory is not the launcher's folder

    QCOMPARE(form->ToolList->count(), 3);
    QCOMPARE(form->ToolList->itemText(0), "B");
    QCOMPARE(form->ToolList->itemText(1), "烧写工具");
    QCOMPARE(form->ToolList->itemText(2), "A");
    QCOMPARE(form->ToolList->currentIndex(), 0);
    QCOMPARE(Captions(OpenGroupsTools(*form)), QStringList({"zeta", "alpha"}));
    QVERIFY(OpenGroupsTools(*form).first()->isVisible());
    QVERIFY(form->ToolList->widget(1)->findChildren<QAbstractButton*>().isEmpty());
    QCOMPARE(form->DirName->text(), "");
    QCOMPARE(QDir::currentPath(), m_startDir);
}

void MainFormTest::withoutIniFileTheListIsEmpty() {
    BoxCloser closer(Qt::Key_Escape);
    RecordingShell shell;
    const auto form = MakeForm(shell);

    QCOMPARE(form->ToolList->count(), 0);
    QCOMPARE(closer.count, 0);
    QVERIFY(!QFile::exists(m_launcherDir + "/quorvane.ini"));
    // The tool bar works all the same.
    ClickToolBarItem(*form, 0);
    QVERIFY(shell.calls.isEmpty());
    ClickToolBarItem(*form, 2);
    QCOMPARE(form->bsSkinData1.SkinIndex(), 1);
}

void MainFormTest::clickLooksUpTheToolInTheOpenGroup() {
    WriteIni("[First]\nedit=%ROOT%/tools/a.sh\n[Second]\nedit=%ROOT%/tools/b.sh\n");
    RecordingShell shell;
    const auto form = MakeForm(shell);

    QTest::mouseClick(
        form->ToolList->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly).at(1),
        Qt::LeftButton);
    QCOMPARE(form->ToolList->currentIndex(), 1);
    ClickTool(*form, "edit");

    QCOMPARE(shell.calls.size(), 1);
    QCOMPARE(shell.calls[0].path, m_toolsDir + "/b.sh");
}

void MainFormTest::clickStartsTheToolInItsOwnFolder() {
    // The tool writes down the directory it was started in.
    const QString report = m_root + "/started-in";
    WriteTool(m_toolsDir + "/where.sh", "#!/bin/sh\npwd -P > '" + report.toUtf8() +
                                            ".part' && mv '" + report.toUtf8() + ".part' '" +
                                            report.toUtf8() + "'\n");
    WriteIni("[G]\nwhere=%ROOT%/tools/where.sh\n");
    DesktopShell shell;
    const auto form = MakeForm(shell);

    ClickTool(*form, "where");

    QCOMPARE(form->DirName->text(), m_toolsDir + "/where.sh");
    QCOMPARE(QDir::currentPath(), m_launcherDir);
    QTRY_VERIFY(QFile::exists(report));
    QFile started(report);
    QVERIFY(started.open(QIODevice::ReadOnly));
    QCOMPARE(started.readAll().trimmed(), m_toolsDir.toUtf8());
}

void MainFormTest::relativeValueFollowsTheCurrentDirectory() {
    for (const QString& dir : {m_startDir, m_launcherDir}) {
        QVERIFY(QDir(dir).mkdir("tools"));
        WriteTool(dir + "/tools/rel.sh");
    }
    WriteIni("[G]\nrel=./tools/../tools/rel.sh\n");
    RecordingShell shell;
    const auto form = MakeForm(shell);

    ClickTool(*form, "rel");
    ClickTool(*form, "rel");

    QCOMPARE(shell.calls.size(), 2);
    // Until a tool has been opened the start-up directory holds, then the launcher's folder.
    QCOMPARE(shell.calls[0].path, m_startDir + "/tools/rel.sh");
    QCOMPARE(shell.calls[0].currentDir, m_startDir + "/tools");
    QCOMPARE(shell.calls[1].path, m_launcherDir + "/tools/rel.sh");
    QCOMPARE(shell.calls[1].currentDir, m_launcherDir + "/tools");
    QCOMPARE(form->DirName->text(), m_launcherDir + "/tools/rel.sh");
    QCOMPARE(QDir::currentPath(), m_launcherDir);
}

void MainFormTest::changedValueOpensTheNewPath() {
    WriteIni("[G]\ntool=%ROOT%/tools/a.sh\n");
    RecordingShell shell;
    const auto form = MakeForm(shell);
    ClickTool(*form, "tool");

    WriteIni("[G]\ntool=%ROOT%/tools/b.sh\n");
    ClickTool(*form, "tool");

    QCOMPARE(shell.calls.size(), 2);
    QCOMPARE(shell.calls[1].path, m_toolsDir + "/b.sh");
    QCOMPARE(form->DirName->text(), m_toolsDir + "/b.sh");
}

void MainFormTest::missingToolShowsTheNotFoundBox_data() {
    QTest::addColumn<QByteArray>("iniAfter"); // empty: the INI file is deleted
    QTest::addColumn<Qt::Key>("closeKey");

    QTest::newRow("folder") << QByteArray("[G]\ntool=%ROOT%/tools\n") << Qt::Key_Return;
    QTest::newRow("missing file") << QByteArray("[G]\ntool=%ROOT%/tools/gone.sh\n")
                                  << Qt::Key_Escape;
    QTest::newRow("empty value") << QByteArray("[G]\ntool=\n") << Qt::Key_Return;
    QTest::newRow("key deleted") << QByteArray("[G]\nok=%ROOT%/tools/a.sh\n") << Qt::Key_Escape;
    QTest::newRow("group renamed") << QByteArray("[H]\ntool=%ROOT%/tools/a.sh\n") << Qt::Key_Return;
    QTest::newRow("ini file deleted") << QByteArray() << Qt::Key_Escape;
    QTest::newRow("full path too long")
        << QByteArray("[G]\ntool=%ROOT%/tools/" + QByteArray(260, 'x') + "\n") << Qt::Key_Return;
}

void MainFormTest::missingToolShowsTheNotFoundBox() {
    QFETCH(QByteArray, iniAfter);
    QFETCH(Qt::Key, closeKey);
    WriteIni("[G]\nok=%ROOT%/tools/a.sh\ntool=%ROOT%/tools/a.sh\n");
    RecordingShell shell;
    const auto form = MakeForm(shell);
    ClickTool(*form, "ok");
    QCOMPARE(form->DirName->text(), m_toolsDir + "/a.sh");

    if (iniAfter.isEmpty()) {
        QVERIFY(QFile::remove(m_launcherDir + "/quorvane.ini"));
    } else {
        WriteIni(iniAfter);
    }
    BoxCloser closer(closeKey);
    ClickTool(*form, "tool");

    QCOMPARE(closer.count, 1);
    QCOMPARE(closer.title, "Information");
    QCOMPARE(closer.text, "工具未找到，请与Halvesten联系");
    QCOMPARE(closer.icon, QMessageBox::Information);
    QCOMPARE(closer.buttons, QStringList({"OK"}));
    QCOMPARE(form->DirName->text(), "");
    QCOMPARE(shell.calls.size(), 1);
    QCOMPARE(QDir::currentPath(), m_launcherDir);
}

void MainFormTest::failedReturnToOwnFolderShowsTheErrorBox() {
    WriteIni("[G]\nok=%ROOT%/tools/a.sh\nmover=%ROOT%/tools/b.sh\n");
    RecordingShell shell;
    const auto form = MakeForm(shell);
    ClickTool(*form, "ok");

    // The launcher's folder disappears while the second tool is being opened.
    shell.onOpen = [this] { QDir().rename(m_launcherDir, m_root + "/moved"); };
    BoxCloser closer(Qt::Key_Return);
    ClickTool(*form, "mover");

    QCOMPARE(closer.count, 1);
    QCOMPARE(closer.title, "Ostrevan");
    QCOMPARE(closer.text, "File not found.");
    QCOMPARE(closer.icon, QMessageBox::Critical);
    QCOMPARE(closer.buttons, QStringList({"OK"}));
    QCOMPARE(shell.calls.size(), 2); // the tool has been handed over all the same
    QCOMPARE(QDir::currentPath(), m_toolsDir);
    QCOMPARE(form->DirName->text(), m_toolsDir + "/a.sh");
}

void MainFormTest::openFolderExploresTheLastToolsFolder() {
    WriteIni("[G]\nlast=%ROOT%/tools/a.sh\n");
    BoxCloser closer(Qt::Key_Escape);
    RecordingShell shell;
    const auto form = MakeForm(shell);

    ClickToolBarItem(*form, 0); // nothing opened yet
    QVERIFY(shell.calls.isEmpty());

    ClickTool(*form, "last");
    QVERIFY(QDir::setCurrent(m_startDir)); // a full path does not depend on it
    WriteIni("[G]\nlast=%ROOT%/tools/b.sh\n");
    ClickToolBarItem(*form, 0);
    QCOMPARE(shell.calls.size(), 2);
    QCOMPARE(shell.calls[1].verb, "explore");
    QCOMPARE(shell.calls[1].path, m_toolsDir);

    QVERIFY(QFile::remove(m_toolsDir + "/a.sh"));
    ClickToolBarItem(*form, 0);
    QCOMPARE(shell.calls.size(), 2);
    QCOMPARE(closer.count, 0);
}

void MainFormTest::changeSkinCyclesThroughThreeSkins() {
    RecordingShell shell;
    const auto form = MakeForm(shell);
    QStringList looks = {form->styleSheet()};
    QCOMPARE(form->bsSkinData1.SkinIndex(), 0);

    for (const int expected : {1, 2, 0}) {
        ClickToolBarItem(*form, 2);
        QCOMPARE(form->bsSkinData1.SkinIndex(), expected);
        looks.append(form->styleSheet());
    }

    QVERIFY(!looks[0].isEmpty());
    QVERIFY(looks[0] != looks[1] && looks[1] != looks[2] && looks[2] != looks[0]);
    QCOMPARE(looks[3], looks[0]);
}

void MainFormTest::keepsItsLayoutInEverySkin() {
    WriteIni("[烧写工具]\nPelmora 烧写器=%ROOT%/tools/a.sh\n串口调试助手=%ROOT%/tools/b.sh\n"
             "[文本工具]\n记事本=x\n[网络工具]\n");
    RecordingShell shell;
    const auto form = MakeForm(shell);
    ClickTool(*form, "Pelmora 烧写器");
    QCOMPARE(form->windowTitle(), "Ostrevan-Halvesten");
    const QList<QAction*> items = form->bsSkinToolBarEx1->actions();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0]->toolTip(), "打开工具目录");
    QCOMPARE(items[2]->toolTip(), "换肤");

    for (int skin = 0; skin < TSkinData::kSkinCount; ++skin) {
        form->bsSkinData1.SetSkinIndex(skin);
        QApplication::processEvents();

        QCOMPARE(form->size(), QSize(308, 608));
        QCOMPARE(form->bsSkinToolBarEx1->geometry(), QRect(0, 0, 308, 121));
        QCOMPARE(form->ToolList->geometry(), QRect(0, 121, 308, 455));
        QCOMPARE(form->DirName->geometry(), QRect(0, 576, 308, 32));
        for (const QAbstractButton* header :
             form->ToolList->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
            QCOMPARE(header->height(), 25);
        }
        for (const QAbstractButton* tool : OpenGroupsTools(*form)) {
            QCOMPARE(tool->height(), 60);
        }
        const QString shot = QStringLiteral(SCREENSHOT_DIR "/quorvane-skin%1.png").arg(skin);
        QVERIFY(form->grab().save(shot));
    }
}

QTEST_MAIN(MainFormTest)
#include "main_form_test.moc"
