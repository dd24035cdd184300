#include "form/main_form.h"

#include "form/button_list.h"
#include "form/skin_buttons_bar.h"
#include "shell/desktop_shell.h"
#include "shell/shell.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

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

// The captions of the open group's tools, top to bottom.
QStringList OpenGroupsTools(const Tmain_Form& form) {
    return qobject_cast<QStringListModel*>(form.ToolList->Items->model())->stringList();
}

// The captions of the group headers, top to bottom.
QStringList ShownHeaders(const Tmain_Form& form) {
    const auto captions = [](const QListView* list) {
        return qobject_cast<QStringListModel*>(list->model())->stringList();
    };
    return captions(form.ToolList->TopHeaders) + captions(form.ToolList->BottomHeaders);
}

// Where a row of one of the bar's lists shows, in the bar's coordinates; an empty rectangle
// unless the whole row is in sight.
QRect RowInBar(const TbsSkinButtonsBar& bar, const QListView* list, int row) {
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    if (rect.isEmpty() || !list->viewport()->rect().contains(rect)) {
        return {};
    }
    return {list->viewport()->mapTo(&bar, rect.topLeft()), rect.size()};
}

// The list that shows a group's header, and its row there.
std::pair<QListView*, int> HeaderRow(const TbsSkinButtonsBar& bar, int group) {
    const int open = bar.SectionIndex();
    return group <= open ? std::pair(bar.TopHeaders, group)
                         : std::pair(bar.BottomHeaders, group - open - 1);
}

// Scrolls a row into sight, as a user would, and clicks it.
void ClickRow(const TbsSkinButtonsBar& bar, QListView* list, int row) {
    list->scrollTo(list->model()->index(row, 0));
    const QRect rect = RowInBar(bar, list, row);
    QVERIFY2(!rect.isEmpty(), "the row cannot be brought wholly into sight");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->viewport()->mapFrom(&bar, rect.center()));
}

void ClickHeader(const Tmain_Form& form, int group) {
    const auto [list, row] = HeaderRow(*form.ToolList, group);
    ClickRow(*form.ToolList, list, row);
}

void ClickTool(const Tmain_Form& form, const QString& caption) {
    const qsizetype row = OpenGroupsTools(form).indexOf(caption);
    QVERIFY2(row >= 0, qPrintable("no tool " + caption));
    ClickRow(*form.ToolList, form.ToolList->Items, int(row));
}

// Types a key where the keyboard focus is, as a user would.
void Type(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus != nullptr, "nothing has the keyboard focus");
    QTest::keyClick(focus, key, modifiers);
}

int CurrentRow(const QListView* list) {
    return list->currentIndex().row();
}

// The first accessible object below root with this name and role, depth first.
QAccessibleInterface* FindAccessible(QAccessibleInterface* root, const QString& name,
                                     QAccessible::Role role) {
    for (int i = 0; root != nullptr && i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        if (child != nullptr && child->role() == role && child->text(QAccessible::Name) == name) {
            return child;
        }
        if (QAccessibleInterface* found = FindAccessible(child, name, role)) {
            return found;
        }
    }
    return nullptr;
}

// Calls an accessible object's default action, as an assistive technology does.
void DoDefaultAction(QAccessibleInterface* object) {
    QVERIFY(object != nullptr);
    QAccessibleActionInterface* actions = object->actionInterface();
    QVERIFY(actions != nullptr);
    const QStringList names = actions->actionNames();
    QVERIFY(!names.isEmpty());
    QCOMPARE(names.first(), QAccessibleActionInterface::pressAction());
    actions->doAction(names.first());
}

// Presses an accessible object by its default action and lets the press take effect.
void PressAccessible(QAccessibleInterface* object) {
    DoDefaultAction(object);
    QCoreApplication::processEvents();
}

// Turns accessibility on, as a screen reader on the accessibility bus does, and records the name
// of every row or widget reported to it as focused.
class FocusReports {
public:
    FocusReports() {
        s_names = &m_names;
        m_previousHandler = QAccessible::installUpdateHandler(&Record);
        Accessibility()->setActive(true);
    }
    ~FocusReports() {
        Accessibility()->setActive(false);
        QAccessible::installUpdateHandler(m_previousHandler);
        s_names = nullptr;
    }

    // What has been reported since the last call, once the event loop has delivered all it holds.
    QStringList Take() {
        QCoreApplication::processEvents();
        return std::exchange(m_names, {});
    }

private:
    static QPlatformAccessibility* Accessibility() {
        return QGuiApplicationPrivate::platformIntegration()->accessibility();
    }
    static void Record(QAccessibleEvent* event) {
        if (event->type() != QAccessible::Focus || s_names == nullptr) {
            return;
        }
        QAccessibleInterface* object = event->accessibleInterface();
        const QString name = object ? object->text(QAccessible::Name) : QString();
        // A widget without the keyboard focus is never the one to report.
        s_names->append(event->object() == QApplication::focusWidget() ? name
                                                                       : "(unfocused) " + name);
    }

    static inline QStringList* s_names = nullptr;
    QStringList m_names;
    QAccessible::UpdateHandler m_previousHandler = nullptr;
};

// Sends a key event where the keyboard focus is; a held key repeats as pairs of auto-repeated
// releases and presses.
void SendKey(QEvent::Type type, Qt::Key key, bool autoRepeat = false) {
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus != nullptr, "nothing has the keyboard focus");
    const Qt::KeyboardModifiers modifiers =
        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
    QKeyEvent event(type, key, modifiers, text, autoRepeat);
    QApplication::sendEvent(focus, &event);
}

// What a row of a list looks like at this moment.
QImage RowLook(const QListView* list, int row) {
    return list->viewport()->grab(list->visualRect(list->model()->index(row, 0))).toImage();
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
    void readsAFileMadeOnWindows();
    void withoutReadableIniFileTheListIsEmpty_data();
    void withoutReadableIniFileTheListIsEmpty();
    void clickLooksUpTheToolInTheOpenGroup();
    void toolsKeepHalfTheListAmongManyGroups_data();
    void toolsKeepHalfTheListAmongManyGroups();
    void keyboardRunsToolsAndOpensGroups();
    void heldKeyRunsTheRowOnceItIsLetGo_data();
    void heldKeyRunsTheRowOnceItIsLetGo();
    void screenReaderHearsTheRowWithTheKeyboardFocus();
    void assistiveTechnologyPressesRows();
    void assistiveTechnologyPressReturnsBeforeTheBox();
    void rowShowsPressedWhileTheButtonIsHeld();
    void pressEndsWhenTheRowLosesTheMouse_data();
    void pressEndsWhenTheRowLosesTheMouse();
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
    // A form whose window has the keyboard focus.
    std::unique_ptr<Tmain_Form> MakeActiveForm(Shell& shell) {
        auto form = MakeForm(shell);
        form->activateWindow();
        [&] { QVERIFY(QTest::qWaitForWindowActive(form.get())); }();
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

    QCOMPARE(ShownHeaders(*form), QStringList({"B", "烧写工具", "A"}));
    QCOMPARE(form->ToolList->SectionIndex(), 0);
    QCOMPARE(OpenGroupsTools(*form), QStringList({"zeta", "alpha"}));
    QVERIFY(!RowInBar(*form->ToolList, form->ToolList->Items, 1).isEmpty());
    ClickHeader(*form, 1);
    QVERIFY(OpenGroupsTools(*form).isEmpty());
    QCOMPARE(ShownHeaders(*form), QStringList({"B", "烧写工具", "A"}));
    QCOMPARE(form->DirName->text(), "");
    QCOMPARE(QDir::currentPath(), m_startDir);
}

void MainFormTest::readsAFileMadeOnWindows() {
    // Code page 936 names a tool whose file, as every name on this system, is named in UTF-8.
    WriteTool(m_toolsDir + "/烧写器.sh");
    WriteIni(
        "[\xC9\xD5\xD0\xB4\xB9\xA4\xBE\xDF]\r\n"                                // 烧写工具
        "\xCF\xC2\xD4\xD8\xC6\xF7=%ROOT%/tools/\xC9\xD5\xD0\xB4\xC6\xF7.sh\r\n" // 下载器=烧写器
        "\xB4\xAE\xBF\xDA\xB5\xF7\xCA\xD4=x\r\n"                                // 串口调试
        "[\xCE\xC4\xB1\xBE\xB9\xA4\xBE\xDF]\r\n");                              // 文本工具
    RecordingShell shell;
    const auto form = MakeForm(shell);

    QCOMPARE(ShownHeaders(*form), QStringList({"烧写工具", "文本工具"}));
    QCOMPARE(OpenGroupsTools(*form), QStringList({"下载器", "串口调试"}));
    ClickTool(*form, "下载器");
    QCOMPARE(shell.calls.size(), 1);
    QCOMPARE(shell.calls[0].path, m_toolsDir + "/烧写器.sh");
    QCOMPARE(form->DirName->text(), m_toolsDir + "/烧写器.sh");
}

void MainFormTest::withoutReadableIniFileTheListIsEmpty_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("no file") << "";
    // Opening a named pipe would wait for a writer that never comes.
    QTest::newRow("named pipe") << "pipe";
    QTest::newRow("folder") << "folder";
}

void MainFormTest::withoutReadableIniFileTheListIsEmpty() {
    QFETCH(QString, kind);
    const QString iniName = m_launcherDir + "/quorvane.ini";
    if (kind == "pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(iniName).constData(), 0600), 0);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkdir(iniName));
    }
    BoxCloser closer(Qt::Key_Escape);
    RecordingShell shell;
    const auto form = MakeForm(shell);

    QVERIFY(form->ToolList->Sections().isEmpty());
    QVERIFY(ShownHeaders(*form).isEmpty());
    QVERIFY(OpenGroupsTools(*form).isEmpty());
    QCOMPARE(closer.count, 0);
    QCOMPARE(QFile::exists(iniName), !kind.isEmpty());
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

    ClickHeader(*form, 1);
    QCOMPARE(form->ToolList->SectionIndex(), 1);
    ClickTool(*form, "edit");

    QCOMPARE(shell.calls.size(), 1);
    QCOMPARE(shell.calls[0].path, m_toolsDir + "/b.sh");
}

void MainFormTest::toolsKeepHalfTheListAmongManyGroups_data() {
    QTest::addColumn<int>("groups");
    QTest::addColumn<QList<int>>("toolCounts"); // of the groups in turn, repeated
    QTest::newRow("30 groups of 1 to 12 tools") << 30 << QList<int>({12, 1, 2, 3, 7});
    QTest::newRow("50 groups of 3 tools") << 50 << QList<int>({3});
}

void MainFormTest::toolsKeepHalfTheListAmongManyGroups() {
    // Far more headers than the bar has room for; every group names its own file.
    QFETCH(int, groups);
    QFETCH(QList<int>, toolCounts);
    QByteArray ini;
    for (int group = 0; group < groups; ++group) {
        const QByteArray number = QByteArray::number(group);
        ini += "[组 " + number + "]\n";
        for (int tool = 1; tool <= toolCounts[group % toolCounts.size()]; ++tool) {
            ini += "工具 " + QByteArray::number(tool) + "=%ROOT%/tools/" + number + ".sh\n";
        }
        WriteTool(m_toolsDir + "/" + number + ".sh");
    }
    WriteIni(ini);
    RecordingShell shell;
    const auto form = MakeForm(shell);
    const TbsSkinButtonsBar& bar = *form->ToolList;
    const QRect inside = bar.contentsRect();
    QCOMPARE(ShownHeaders(*form).size(), groups);

    // Forward through the later headers, then back through the earlier ones.
    QList<int> order;
    for (int group = 0; group < groups; ++group) {
        order.append(group);
    }
    order.append({groups / 2, 7, 0});
    for (const int group : order) {
        ClickHeader(*form, group);
        QCOMPARE(bar.SectionIndex(), group);
        const int tools = toolCounts[group % toolCounts.size()];
        // The tools get what they need, up to half the list; the headers show as whole rows
        // in the rest, the open group's right above its first tool.
        QVERIFY(bar.Items->viewport()->height() >=
                std::min(tools * TbsSkinButtonsBar::kItemHeight, (inside.height() + 1) / 2));
        QCOMPARE(bar.TopHeaders->height() % TbsSkinButtonsBar::kHeaderHeight, 0);
        QCOMPARE(bar.BottomHeaders->height() % TbsSkinButtonsBar::kHeaderHeight, 0);
        QCOMPARE(bar.TopHeaders->height() + bar.Items->height() + bar.BottomHeaders->height(),
                 inside.height());
        const QRect header = RowInBar(bar, bar.TopHeaders, group);
        const QRect firstTool = RowInBar(bar, bar.Items, 0);
        QVERIFY(!header.isEmpty());
        QVERIFY(!firstTool.isEmpty());
        QCOMPARE(firstTool.top(), header.bottom() + 1);
        QCOMPARE(firstTool.height(), TbsSkinButtonsBar::kItemHeight);
        QVERIFY(inside.contains(bar.Items->geometry()));

        ClickTool(*form, "工具 " + QString::number(tools)); // the last tool, scrolled to
        QCOMPARE(shell.calls.last().path, m_toolsDir + "/" + QString::number(group) + ".sh");
    }
    QCOMPARE(shell.calls.size(), order.size());
}

void MainFormTest::keyboardRunsToolsAndOpensGroups() {
    WriteIni("[First]\nedit=%ROOT%/tools/a.sh\ndebug=%ROOT%/tools/b.sh\n[Empty]\n"
             "[Third]\nrun=%ROOT%/tools/b.sh\n");
    RecordingShell shell;
    const auto form = MakeActiveForm(shell);
    const TbsSkinButtonsBar& bar = *form->ToolList;
    const auto tools = [&] {
        QStringList paths;
        for (const RecordingShell::Call& call : shell.calls) {
            paths.append(QFileInfo(call.path).fileName());
        }
        return paths;
    };

    // The window starts on the open group's header; Tab goes on to its tools, to the later
    // headers, and round again.
    QCOMPARE(QApplication::focusWidget(), bar.TopHeaders);
    QCOMPARE(CurrentRow(bar.TopHeaders), 0);
    for (const ButtonList* next : {bar.Items, bar.BottomHeaders, bar.TopHeaders}) {
        Type(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    Type(Qt::Key_Backtab);
    Type(Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), bar.Items);

    // The arrows move among the tools; Space and Enter run the current one.
    QCOMPARE(CurrentRow(bar.Items), 0);
    Type(Qt::Key_Down);
    QCOMPARE(CurrentRow(bar.Items), 1);
    Type(Qt::Key_Space);
    Type(Qt::Key_Up);
    Type(Qt::Key_Return);
    Type(Qt::Key_Down);
    Type(Qt::Key_Down); // stays on the last tool
    Type(Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(tools(), QStringList({"b.sh", "a.sh", "b.sh"}));
    // What the keyboard is on is what a screen reader reads.
    QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(bar.Items)->focusChild();
    QVERIFY(focused != nullptr);
    QCOMPARE(focused->text(QAccessible::Name), "debug");
    QVERIFY(focused->state().focused);

    // A later group opens from its header, which moves up and keeps the focus.
    Type(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), bar.BottomHeaders);
    Type(Qt::Key_Down);
    Type(Qt::Key_Return);
    QCOMPARE(bar.SectionIndex(), 2);
    QCOMPARE(QApplication::focusWidget(), bar.TopHeaders);
    QCOMPARE(CurrentRow(bar.TopHeaders), 2);
    Type(Qt::Key_Tab);
    QCOMPARE(CurrentRow(bar.Items), 0);
    Type(Qt::Key_Space);
    QCOMPARE(tools(), QStringList({"b.sh", "a.sh", "b.sh", "b.sh"}));

    // An earlier one opens with Space; a group without tools leaves nothing to Tab to.
    Type(Qt::Key_Backtab);
    Type(Qt::Key_Up);
    Type(Qt::Key_Space);
    QCOMPARE(bar.SectionIndex(), 1);
    QCOMPARE(QApplication::focusWidget(), bar.TopHeaders);
    Type(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), bar.BottomHeaders);
    QCOMPARE(bar.BottomHeaders->model()->index(CurrentRow(bar.BottomHeaders), 0).data(), "Third");
    QCOMPARE(shell.calls.size(), 4);
}

void MainFormTest::heldKeyRunsTheRowOnceItIsLetGo_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Return") << Qt::Key_Return;
    QTest::newRow("Enter") << Qt::Key_Enter;
    QTest::newRow("Space") << Qt::Key_Space;
}

void MainFormTest::heldKeyRunsTheRowOnceItIsLetGo() {
    QFETCH(Qt::Key, key);
    WriteIni("[G]\ngone=%ROOT%/tools/gone.sh\nok=%ROOT%/tools/a.sh\n[H]\n");
    RecordingShell shell;
    const auto form = MakeActiveForm(shell);
    ButtonList* tools = form->ToolList->Items;
    Type(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), tools);
    BoxCloser closer(Qt::Key_Escape);

    // Held down, the key presses the row; its repeats change nothing.
    SendKey(QEvent::KeyPress, key);
    for (int repeat = 0; repeat < 3; ++repeat) {
        SendKey(QEvent::KeyRelease, key, true);
        SendKey(QEvent::KeyPress, key, true);
    }
    QCOMPARE(tools->PressedRow(), 0);
    QCOMPARE(closer.count, 0);
    // Let go, it runs the tool once: the box comes up with the key already up.
    SendKey(QEvent::KeyRelease, key);
    QCOMPARE(closer.count, 1);
    QCOMPARE(closer.text, "工具未找到，请与Halvesten联系");
    QCOMPARE(tools->PressedRow(), -1);
    form->activateWindow(); // as a window manager does once the box has gone
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QCOMPARE(QApplication::focusWidget(), tools);

    // Let go once the arrows or Tab have moved off the row, it runs nothing.
    SendKey(QEvent::KeyPress, key);
    Type(Qt::Key_Down);
    QCOMPARE(tools->PressedRow(), -1);
    SendKey(QEvent::KeyRelease, key);
    SendKey(QEvent::KeyPress, key);
    QCOMPARE(tools->PressedRow(), 1);
    Type(Qt::Key_Tab);
    QCOMPARE(tools->PressedRow(), -1);
    SendKey(QEvent::KeyRelease, key);
    QCOMPARE(closer.count, 1);
    QVERIFY(shell.calls.isEmpty());
    QCOMPARE(form->ToolList->SectionIndex(), 0);
}

void MainFormTest::screenReaderHearsTheRowWithTheKeyboardFocus() {
    WriteIni("[First]\nedit=%ROOT%/tools/a.sh\ndebug=%ROOT%/tools/b.sh\n[Empty]\n"
             "[Third]\nrun=%ROOT%/tools/b.sh\n");
    RecordingShell shell;
    const auto form = MakeActiveForm(shell);
    const TbsSkinButtonsBar& bar = *form->ToolList;
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
    FocusReports reports;
    const QString top = "上方的工具组";
    const QString tools = "本组工具";
    const QString bottom = "下方的工具组";

    // Each list says what it holds.
    const auto name = [](ButtonList* list) {
        return QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name);
    };
    QCOMPARE(name(bar.TopHeaders), top);
    QCOMPARE(name(bar.Items), tools);
    QCOMPARE(name(bar.BottomHeaders), bottom);

    // Tab onto a list lands on its current row, and the arrows move from row to row.
    Type(Qt::Key_Tab);
    QCOMPARE(reports.Take(), QStringList({tools, "edit"}));
    Type(Qt::Key_Down);
    QCOMPARE(reports.Take(), QStringList({"debug"}));
    Type(Qt::Key_Tab);
    QCOMPARE(reports.Take(), QStringList({bottom, "Empty"}));

    // Opening a group sets the current row of all three lists; only the opened header, where
    // the focus goes, is heard.
    Type(Qt::Key_Return);
    QCOMPARE(bar.SectionIndex(), 1);
    QCOMPARE(reports.Take(), QStringList({top, "Empty"}));
    Type(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), bar.BottomHeaders);
    QCOMPARE(reports.Take(), QStringList({bottom, "Third"}));
    Type(Qt::Key_Space);
    QCOMPARE(bar.SectionIndex(), 2);
    QCOMPARE(reports.Take(), QStringList({top, "Third"}));

    // A screen reader opens a group without tools while the tools have the focus: the focus goes
    // to the opened header, as from the keyboard.
    Type(Qt::Key_Tab);
    QCOMPARE(reports.Take(), QStringList({tools, "run"}));
    PressAccessible(FindAccessible(window, "Empty", QAccessible::ListItem));
    QCOMPARE(bar.SectionIndex(), 1);
    QCOMPARE(QApplication::focusWidget(), bar.TopHeaders);
    QCOMPARE(reports.Take(), QStringList({top, "Empty"}));
    // One with tools leaves the focus on the tools, which are then that group's.
    Type(Qt::Key_Up);
    Type(Qt::Key_Space);
    QCOMPARE(bar.SectionIndex(), 0);
    Type(Qt::Key_Tab);
    reports.Take(); // what the keyboard reports is checked above
    PressAccessible(FindAccessible(window, "Third", QAccessible::ListItem));
    QCOMPARE(bar.SectionIndex(), 2);
    QCOMPARE(QApplication::focusWidget(), bar.Items);
    QCOMPARE(reports.Take(), QStringList({"run"}));
}

void MainFormTest::assistiveTechnologyPressesRows() {
    WriteIni("[First]\nedit=%ROOT%/tools/a.sh\n[Second]\nrun=%ROOT%/tools/b.sh\n");
    RecordingShell shell;
    const auto form = MakeForm(shell);
    // As a screen reader finds them: from the window down to the rows, by their captions.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());

    QAccessibleInterface* second = FindAccessible(window, "Second", QAccessible::ListItem);
    PressAccessible(second);
    QCOMPARE(form->ToolList->SectionIndex(), 1);
    QCOMPARE(OpenGroupsTools(*form), QStringList({"run"}));

    QAccessibleInterface* run = FindAccessible(window, "run", QAccessible::ListItem);
    QVERIFY(run != nullptr);
    QVERIFY(!run->state().offscreen);
    QVERIFY(window->rect().contains(run->rect()));
    PressAccessible(run);
    QCOMPARE(shell.calls.size(), 1);
    QCOMPARE(shell.calls[0].path, m_toolsDir + "/b.sh");

    // The open group's header is the selected one, and pressing it changes nothing.
    QAccessibleInterface* open = FindAccessible(window, "Second", QAccessible::ListItem);
    QVERIFY(open != nullptr);
    QVERIFY(open->state().selected);
    PressAccessible(open);
    QCOMPARE(form->ToolList->SectionIndex(), 1);
    PressAccessible(FindAccessible(window, "First", QAccessible::ListItem));
    QCOMPARE(form->ToolList->SectionIndex(), 0);
    QCOMPARE(OpenGroupsTools(*form), QStringList({"edit"}));
}

void MainFormTest::assistiveTechnologyPressReturnsBeforeTheBox() {
    WriteIni("[G]\ngone=%ROOT%/tools/gone.sh\n");
    RecordingShell shell;
    const auto form = MakeForm(shell);
    QAccessibleInterface* gone = FindAccessible(QAccessible::queryAccessibleInterface(form.get()),
                                                "gone", QAccessible::ListItem);
    BoxCloser closer(Qt::Key_Return);

    // A box shown within the press would hold the screen reader until someone closed it.
    DoDefaultAction(gone);
    QCOMPARE(closer.count, 0);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QTRY_COMPARE(closer.count, 1);
    QCOMPARE(closer.text, "工具未找到，请与Halvesten联系");
}

void MainFormTest::rowShowsPressedWhileTheButtonIsHeld() {
    WriteIni("[First]\nedit=%ROOT%/tools/a.sh\ndebug=%ROOT%/tools/b.sh\n[Second]\n[Third]\n");
    RecordingShell shell;
    const auto form = MakeForm(shell);
    const TbsSkinButtonsBar& bar = *form->ToolList;

    for (int skin = 0; skin < TSkinData::kSkinCount; ++skin) {
        form->bsSkinData1.SetSkinIndex(skin);
        QApplication::processEvents();
        // The open group's header, a later one, and a tool.
        for (const auto& [list, row] : {std::pair<ButtonList*, int>(bar.TopHeaders, 0),
                                        {bar.BottomHeaders, 0},
                                        {bar.Items, 0}}) {
            const QString where = QStringLiteral("skin %1, %2 row %3")
                                      .arg(skin)
                                      .arg(list == bar.Items ? "tool" : "header")
                                      .arg(row);
            QWidget* viewport = list->viewport();
            const QPoint on = list->visualRect(list->model()->index(row, 0)).center();
            const QPoint off = on + QPoint(0, list->height()); // below the list
            list->setFocus();                                  // as the press gives it
            QTest::mouseMove(viewport, on);
            const QImage hovered = RowLook(list, row);

            QTest::mousePress(viewport, Qt::LeftButton, {}, on);
            const QImage pressed = RowLook(list, row);
            QVERIFY2(pressed != hovered, qPrintable(where));
            // Held off the row, it comes up; back on it, it goes down again.
            QTest::mouseMove(viewport, off);
            QVERIFY2(RowLook(list, row) != pressed, qPrintable(where));
            QTest::mouseMove(viewport, on);
            QVERIFY2(RowLook(list, row) == pressed, qPrintable(where));
            // Let go off the row: nothing is triggered, and the row stays up.
            QTest::mouseMove(viewport, off);
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, off);
            QTest::mouseMove(viewport, on);
            QVERIFY2(RowLook(list, row) != pressed, qPrintable(where));
        }
    }
    QCOMPARE(bar.SectionIndex(), 0);
    QVERIFY(shell.calls.isEmpty());
}

void MainFormTest::pressEndsWhenTheRowLosesTheMouse_data() {
    QTest::addColumn<QString>("loss");
    QTest::newRow("a modal box opens") << "box";
    QTest::newRow("the window loses the focus") << "window";
    QTest::newRow("the list is hidden") << "hidden";
}

void MainFormTest::pressEndsWhenTheRowLosesTheMouse() {
    QFETCH(QString, loss);
    WriteIni("[G]\nedit=%ROOT%/tools/a.sh\ngone=%ROOT%/tools/gone.sh\n");
    RecordingShell shell;
    const auto form = MakeActiveForm(shell);
    ButtonList* tools = form->ToolList->Items;
    const QPoint on = tools->visualRect(tools->model()->index(0, 0)).center();
    QTest::mousePress(tools->viewport(), Qt::LeftButton, {}, on);
    QCOMPARE(tools->PressedRow(), 0);
    const QImage pressed = RowLook(tools, 0);

    if (loss == "box") {
        // The not-found box of a screen reader's press.
        BoxCloser closer(Qt::Key_Escape);
        DoDefaultAction(FindAccessible(QAccessible::queryAccessibleInterface(form.get()), "gone",
                                       QAccessible::ListItem));
        QTRY_COMPARE(closer.count, 1);
    } else if (loss == "window") {
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    } else {
        form->ToolList->hide();
        form->ToolList->show();
    }
    QCOMPARE(tools->PressedRow(), -1);
    QVERIFY(RowLook(tools, 0) != pressed);
    // Let go on the row after all, it runs nothing.
    QTest::mouseRelease(tools->viewport(), Qt::LeftButton, {}, on);
    QVERIFY(shell.calls.isEmpty());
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
        // The open group's header at the top, its tools below it, the later headers at the
        // bottom, each as high as its kind of button and as wide as the bar's inside.
        const TbsSkinButtonsBar& bar = *form->ToolList;
        const QRect inside = bar.contentsRect();
        const QRect first = RowInBar(bar, bar.TopHeaders, 0);
        QCOMPARE(first, QRect(inside.left(), inside.top(), inside.width(), 25));
        const QRect tool0 = RowInBar(bar, bar.Items, 0);
        const QRect tool1 = RowInBar(bar, bar.Items, 1);
        QCOMPARE(tool0, QRect(inside.left(), first.bottom() + 1, tool0.width(), 60));
        QCOMPARE(tool1.top(), tool0.bottom() + 1);
        QCOMPARE(tool1.height(), 60);
        const QRect second = RowInBar(bar, bar.BottomHeaders, 0);
        const QRect third = RowInBar(bar, bar.BottomHeaders, 1);
        QCOMPARE(third, QRect(inside.left(), inside.bottom() - 24, inside.width(), 25));
        QCOMPARE(second, third.translated(0, -25));
        const QString shot = QStringLiteral(SCREENSHOT_DIR "/quorvane-skin%1.png").arg(skin);
        QVERIFY(form->grab().save(shot));
    }
}

QTEST_MAIN(MainFormTest)
#include "main_form_test.moc"
