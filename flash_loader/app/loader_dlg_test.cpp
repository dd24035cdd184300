/*
 * Drives the real dialog through DialogFixture and checks what a user would see: lists, captions,
 * status texts, layout, keys and the About box. A test puts the files under cmd in place first,
 * since Start brings up the dialog and its OnInitDialog reads them at once, then starts a connect
 * on a worker thread. That worker reports through the dialog's own thread, so tests that look at
 * the status line after start-up first call WaitForConnectEnd. Modal boxes block their opener, so
 * their checks are queued before the box opens.
 */
#include "app/dialog_fixture.h"
#include "resources/resources.h"
#include "window/dialog_units.h"
#include "window/worker_threads.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace {

class StartUp : public DialogFixture {};

// The saved choice is the second model and the third port, neither of them a default, so the list
// positions show that the selection file was really used. Program and Read are dark because
// StartConnect switches them off and no link has come up to light them again.
TEST_F(StartUp, WithEveryFileInPlace) {
    CLoaderDlg& dlg = Start();
    EXPECT_EQ(dlg.windowTitle(), "测试标题");
    EXPECT_EQ(Entries(IDC_COMBO_MODEL), QStringList({"alpha", "beta", "gamma"}));
    EXPECT_EQ(Combo(IDC_COMBO_MODEL)->currentIndex(), 1);
    EXPECT_EQ(Entries(IDC_COMBO_PORT), QStringList({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6",
                                                    "COM7", "COM8", "COM9"}));
    EXPECT_EQ(Combo(IDC_COMBO_PORT)->currentIndex(), 2);
    EXPECT_EQ(Entries(IDC_COMBO_REGION), QStringList({"boot", "app"}));
    EXPECT_EQ(Combo(IDC_COMBO_REGION)->currentIndex(), 0);
    EXPECT_TRUE(Checked(IDC_CHECK_DTR));
    EXPECT_FALSE(Checked(IDC_CHECK_RTS));
    EXPECT_FALSE(Enabled(IDC_BUTTON_PROGRAM));
    EXPECT_FALSE(Enabled(IDC_BUTTON_READ));
    EXPECT_TRUE(Enabled(IDC_BUTTON_OPEN));
    EXPECT_TRUE(Enabled(IDC_BUTTON_RESET));
    EXPECT_EQ(Text(IDC_EDIT_PATH), "");
    EXPECT_EQ(Progress(), 0);
    // Paths to the model files are built on this directory, so it has to be the one that was
    // current when the dialog started.
    EXPECT_EQ(dlg.m_strBaseDir, QDir::currentPath().toStdString());
    // Attaching the link is among the last steps of LoadStartFiles; a set notify window therefore
    // means that the three files were read and the lists filled.
    EXPECT_EQ(dlg.m_link.m_hNotifyWnd, &dlg);
    EXPECT_EQ(dlg.focusWidget(), Item(IDC_EDIT_PATH));
}

// The files are read in the order root.bin, item.ini, config.ini, and the first failure ends the
// start. The title comes from item.ini, so the caption changes only in the last row. The lists are
// filled after the third file, so they stay empty even there, where the model names are already
// known.
TEST_F(StartUp, StopsAtTheFirstFileItCannotRead) {
    // A file left out (no content) or written with the content given.
    struct Row {
        const char* what;
        QString file;
        std::optional<QByteArray> content;
        QString status;
        QString caption;
    };
    // In the third row the count line says 4 but three names follow, which must fail like a file
    // that is not there.
    const Row rows[] = {
        {"no root.bin", "cmd/root.bin", {}, "打开选择文件出错 .\\cmd\\root.bin", "Pelmora"},
        {"no item.ini", "cmd/item.ini", {}, "打开配置文件出错 .\\cmd\\item.ini", "Pelmora"},
        {"item.ini with too few models", "cmd/item.ini", "T\n4\na\nb\nc\n",
         "打开配置文件出错 .\\cmd\\item.ini", "Pelmora"},
        {"no config.ini for the saved model",
         "cmd/beta/config.ini",
         {},
         "打开配置文件出错 .\\cmd\\beta\\config.ini",
         "测试标题"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Brings the full set of files back. Without it the damage of one row would reach the
        // next: the last row needs a good item.ini after the row before has cut it short.
        SetUp();
        if (row.content) {
            WriteFile(row.file, *row.content);
        } else {
            RemoveFile(row.file);
        }
        CLoaderDlg& dlg = Start();
        EXPECT_EQ(Text(IDC_EDIT_STATUS), row.status);
        EXPECT_EQ(dlg.windowTitle(), row.caption);
        for (int list : {IDC_COMBO_MODEL, IDC_COMBO_PORT, IDC_COMBO_REGION}) {
            EXPECT_EQ(Combo(list)->count(), 0);
        }
        EXPECT_FALSE(Enabled(IDC_BUTTON_PROGRAM));
        EXPECT_FALSE(Enabled(IDC_BUTTON_READ));
        // The link was never attached, because LoadStartFiles returned before that step.
        EXPECT_EQ(dlg.m_link.m_hNotifyWnd, nullptr);
    }
}

// The two bytes are the model and then the port, counted from zero. Model 7 lies beyond the three
// models and port 12 beyond the nine ports, so both become 0.
TEST_F(StartUp, OutOfRangeSavedSelectionFallsBackToTheFirstModelAndCom1) {
    WriteFile("cmd/root.bin", QByteArray("\x07\x0C", 2));
    // The fallback happens before the region table is loaded, so alpha's file is the one read. Its
    // single region tells it apart from beta's boot and app.
    WriteFile("cmd/alpha/config.ini", "1\nonly, 0, 10\n");
    CLoaderDlg& dlg = Start();
    EXPECT_EQ(dlg.m_nModelSel, 0);
    EXPECT_EQ(dlg.m_nPortSel, 0);
    EXPECT_EQ(Combo(IDC_COMBO_MODEL)->currentText(), "alpha");
    EXPECT_EQ(Combo(IDC_COMBO_PORT)->currentText(), "COM1");
    EXPECT_EQ(Entries(IDC_COMBO_REGION), QStringList({"only"}));
}

// A count of zero is a valid table, not a read error, so the dialog starts as usual. The list then
// has no current entry, and a negative region index is what LoadSelectedRegion refuses.
TEST_F(StartUp, ModelWithoutRegionsGivesAnEmptyListWithoutSelection) {
    WriteFile("cmd/beta/config.ini", "0\n");
    Start();
    EXPECT_EQ(Combo(IDC_COMBO_REGION)->count(), 0);
    EXPECT_EQ(Combo(IDC_COMBO_REGION)->currentIndex(), -1);
}

// Files as the original system writes them: code page 936, CR LF. The model
// folder's name is the name's bytes, which are no UTF-8.
TEST_F(StartUp, FilesInCodePage936ShowTheirTexts) {
    const struct {
        const char* what;
        QByteArray itemIni;
        std::string firstModel; // its folder
        std::string configIni;
        QString title;
        QStringList models;
        QStringList regions;
    } rows[] = {
        // The euro sign is the single byte 0x80; after a lead byte, 0x80 ends a
        // character. "V2璞": its last two bytes open a UTF-8 sequence that the
        // line cuts short.
        {"no UTF-8",
         "\xb2\xe2\xca\xd4\xb1\xea\xcc\xe2\x80\x81\x80\r\n" // 测试标题€亐
         "2\r\n"
         "\xbc\xd7\xd0\xcd\r\n"  // 甲型
         "\xd2\xd2\xd0\xcd\r\n", // 乙型
         "\xbc\xd7\xd0\xcd",
         "3\r\n"
         "\xd2\xfd\xb5\xbc, 0, 1000\r\n"      // 引导
         "\xd3\xa6\xd3\xc3, 10000, 20000\r\n" // 应用
         "V2\xe8\xb1, 30000, 100\r\n",
         "测试标题€亐",
         {"甲型", "乙型"},
         {"引导", "应用", "V2璞"}},
        // Every character a lead byte from C2 to DF and a trail byte up to BF:
        // each file is valid UTF-8 of two-byte characters too.
        {"valid UTF-8 too",
         "\xcf\xb5\xcd\xb3\xd1\xa7\xcf\xb0\r\n" // 系统学习
         "2\r\n"
         "\xca\xb5\xca\xb1\r\n"  // 实时
         "\xd7\xa8\xd2\xb5\r\n", // 专业
         "\xca\xb5\xca\xb1",
         "2\r\n"
         "\xcf\xb5\xcd\xb3, 0, 1000\r\n"       // 系统
         "\xd1\xa7\xcf\xb0, 10000, 20000\r\n", // 学习
         "系统学习",
         {"实时", "专业"},
         {"系统", "学习"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Selects the first model, the one whose folder the row creates.
        WriteFile("cmd/root.bin", QByteArray(2, '\0'));
        WriteFile("cmd/item.ini", row.itemIni);
        // The path is put together from raw bytes. Going through QString would encode the model
        // name anew, and the folder would no longer carry the bytes that stand in item.ini.
        const std::filesystem::path folder =
            std::filesystem::path(QFile::encodeName(m_dir.path()).toStdString()) / "cmd" /
            row.firstModel;
        std::filesystem::create_directories(folder);
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before Start reads it.
        std::ofstream(folder / "config.ini", std::ios::binary) << row.configIni;

        CLoaderDlg& dlg = Start();
        EXPECT_EQ(dlg.windowTitle(), row.title);
        EXPECT_EQ(Entries(IDC_COMBO_MODEL), row.models);
        EXPECT_EQ(Entries(IDC_COMBO_REGION), row.regions);
        // The folder has no boot2.bin; the worker's text names the model.
        ASSERT_TRUE(WaitForConnectEnd());
        // The folder is reached by its raw bytes while the message shows the decoded name, so this
        // checks both uses of one model name. Having waited for the connect to end also keeps the
        // next row from replacing files that the worker is still loading.
        EXPECT_EQ(Text(IDC_EDIT_STATUS),
                  "打开Boot2文件出错 .\\cmd\\" + row.models.first() + "\\boot2.bin");
    }
}

class Layout : public DialogFixture {};

TEST_F(Layout, FollowsTheTemplateInDialogUnits) {
    CLoaderDlg& dlg = Start();
    const DialogBaseUnits base = dlg.GetBaseUnits();
    // Equal minimum and maximum sizes make the dialog fixed in size.
    EXPECT_EQ(dlg.minimumSize(), MapDialogSize({235, 137}, base));
    EXPECT_EQ(dlg.maximumSize(), dlg.minimumSize());
    for (const ControlTemplate& control : g_loaderDialogTemplate.controls) {
        // Static controls share one id and cannot be looked up by it. A combo box's height in a
        // Windows template counts the dropped-down list, so it is not the height of the closed
        // box.
        if (control.id == IDC_STATIC || control.controlClass == ControlClass::ComboBox) {
            continue;
        }
        EXPECT_EQ(Item(control.id)->geometry(),
                  MapDialogRect({control.x, control.y, control.cx, control.cy}, base))
            << control.id;
    }
    // The captions render in the dialog font, whatever face stands in for it.
    EXPECT_TRUE(QFontMetrics(dlg.font()).inFont(QChar(u'烧')));
    EXPECT_EQ(dlg.font().pointSize(), 11);
}

TEST_F(Layout, TabOrderIsTemplateOrder) {
    Start();
    const QList<int> expected = {IDC_EDIT_PATH,      IDC_BUTTON_OPEN, IDC_COMBO_MODEL,
                                 IDC_BUTTON_PROGRAM, IDC_BUTTON_READ, IDC_BUTTON_RESET,
                                 IDC_EDIT_STATUS,    IDC_COMBO_PORT,  IDC_CHECK_DTR,
                                 IDC_CHECK_RTS,      IDC_COMBO_REGION};
    QList<int> chain;
    QWidget* widget = Item(IDC_EDIT_PATH);
    // The focus chain is a ring that also runs through widgets missing from the expected list;
    // those are passed over. The loop begins and ends at the path field, so the condition has to
    // be tested after the first step.
    do {
        for (int id : expected) {
            if (Item(id) == widget) {
                chain << id;
            }
        }
        widget = widget->nextInFocusChain();
    } while (widget != Item(IDC_EDIT_PATH));
    EXPECT_EQ(chain, expected);
    // The progress bar has an id but is no tab stop, which is why the expected list leaves it out.
    EXPECT_EQ(Item(IDC_PROGRESS)->focusPolicy(), Qt::NoFocus);
}

class DataExchange : public DialogFixture {};

// UpdateData moves the three values as one, in either direction. So OnCheckDtr also stores
// whatever path is typed at that moment, and the UpdateData(FALSE) in OnButtonReset puts the
// stored path over the typed one.
TEST_F(DataExchange, MovesThePathAndBothBoxesTogether) {
    CLoaderDlg& dlg = Start();
    // The values are the opposite of the start state, DTR on and RTS off, so a box that was not
    // transferred would show.
    static_cast<QLineEdit*>(Item(IDC_EDIT_PATH))->setText("/typed/image.bin");
    static_cast<QAbstractButton*>(Item(IDC_CHECK_DTR))->setChecked(false);
    static_cast<QAbstractButton*>(Item(IDC_CHECK_RTS))->setChecked(true);
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_strImagePath, "/typed/image.bin");
    EXPECT_EQ(dlg.m_bDtr, 0);
    EXPECT_EQ(dlg.m_bRts, 1);

    dlg.m_strImagePath = "/stored.bin";
    dlg.m_bDtr = TRUE;
    dlg.m_bRts = FALSE;
    dlg.UpdateData(FALSE);
    EXPECT_EQ(Text(IDC_EDIT_PATH), "/stored.bin");
    EXPECT_TRUE(Checked(IDC_CHECK_DTR));
    EXPECT_FALSE(Checked(IDC_CHECK_RTS));
}

class Keyboard : public DialogFixture {};

// Enter in the field ends the dialog as OK, which takes the typed text into m_strImagePath on the
// way.
TEST_F(Keyboard, EnterInThePathFieldTakesThePathAndEnds) {
    CLoaderDlg& dlg = Start();
    QTest::keyClicks(Item(IDC_EDIT_PATH), "/typed.bin");
    QTest::keyClick(Item(IDC_EDIT_PATH), Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_EQ(dlg.m_strImagePath, "/typed.bin");
}

// Enter goes to the focused button instead of ending the dialog. Pressing Reset here needs no
// wait: with a connect still running, Reconnect just notes the wish for a new one and returns.
TEST_F(Keyboard, EnterOnAPushButtonClicksItAndStays) {
    CLoaderDlg& dlg = Start();
    auto* reset = static_cast<QPushButton*>(Item(IDC_BUTTON_RESET));
    QSignalSpy clicked(reset, &QPushButton::clicked);
    reset->setFocus();
    QTest::keyClick(reset, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(dlg.isVisible());
}

// Both ways out are a cancel, so the typed text must not reach m_strImagePath.
TEST_F(Keyboard, EscAndTheCloseBoxEndWithoutTakingThePath) {
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Esc");
        SetUp();
        CLoaderDlg& dlg = Start();
        QTest::keyClicks(Item(IDC_EDIT_PATH), "/typed.bin");
        if (closeBox) {
            dlg.close();
        } else {
            QTest::keyClick(Item(IDC_EDIT_PATH), Qt::Key_Escape);
        }
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), IDCANCEL);
        EXPECT_EQ(dlg.m_strImagePath, "");
    }
}

class StatusDisplay : public DialogFixture {};

// A wParam up to 100 is a percentage and moves the bar. Above 100 the lParam picks the text and
// the bar keeps its place: after 100% it stays at 100 through the status codes until the 20% row.
// The rows therefore depend on their order. The row with 101 shows that 255 is not the one value
// that means a status, and code -1 gets the same text as 5 and 6.
TEST_F(StatusDisplay, PercentagesAndStatusCodes) {
    struct Row {
        WPARAM wParam;
        LPARAM lParam;
        QString text;
        int position;
    };
    const Row rows[] = {
        {0, 0, "0%", 0},
        {255, 0, "通信错误", 0},
        {37, 0, "37%", 37},
        {100, 0, "100%", 100},
        {100, 0, "100%", 100},
        {255, 4, "就绪", 100},
        {101, 1, "等待从机连接", 100},
        {255, 2, "Boot1 运行", 100},
        {255, 3, "Boot2 运行", 100},
        {255, 5, "波特率设置错误", 100},
        {255, 6, "波特率设置错误", 100},
        {255, -1, "波特率设置错误", 100},
        {20, 0, "20%", 20},
    };
    CLoaderDlg& dlg = Start();
    // The connect writes to the same status line, so it must be over before the rows are compared.
    ASSERT_TRUE(WaitForConnectEnd());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        dlg.OnFlashStatus(row.wParam, row.lParam);
        EXPECT_EQ(Text(IDC_EDIT_STATUS), row.text);
        EXPECT_EQ(Progress(), row.position);
    }
}

TEST_F(StatusDisplay, AReportFromAWorkerIsShownBeforeTheSendReturns) {
    CLoaderDlg& dlg = Start();
    ASSERT_TRUE(WaitForConnectEnd());
    auto* status = static_cast<QLineEdit*>(Item(IDC_EDIT_STATUS));
    QString shownAtReturn;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        dlg.SendFlashStatus(42, 0);
        // Read in the worker straight after the send, to catch a send that returns before the
        // dialog has shown the value.
        shownAtReturn = status->text();
        done = true;
    });
    // The dialog's thread has to go on handling calls here. Going straight to join would leave the
    // worker waiting for this thread and this thread waiting for the worker.
    WaitHandlingCalls([&] { return done.load(); }, 1);
    worker.join();
    EXPECT_EQ(shownAtReturn, "42%");
    EXPECT_EQ(Progress(), 42);
}

// The system-command handler is the dialog's own; the test reaches it.
class SysCommandDlg : public CLoaderDlg {
public:
    using CLoaderDlg::CLoaderDlg;
    using CLoaderDlg::OnSysCommand;
};

// Runs check on the next modal dialog that opens, then closes it.
void OnNextModal(std::function<void(QWidget*)> check, bool* seen) {
    // Must be called before the box is opened, because the opening call returns only after the box
    // has closed. The timer then fires inside the box's own event loop.
    QTimer::singleShot(0, [check = std::move(check), seen] {
        QWidget* modal = QApplication::activeModalWidget();
        *seen = modal != nullptr;
        if (modal != nullptr) {
            check(modal);
            // Ends the box, which lets the opening call return; without the click the test would
            // hang there.
            static_cast<QPushButton*>(modal->findChild<QPushButton*>())->click();
        }
    });
}

class AboutBox : public DialogFixture {};

TEST_F(AboutBox, OpensFromTheContextMenuAndClosesAgain) {
    CLoaderDlg& dlg = Start();
    // What the right mouse button sends.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5),
                                 dlg.mapToGlobal(QPoint(5, 5)));
    // The menu is looked up after this returns, so the handler has to leave it open instead of
    // waiting for a choice.
    QApplication::sendEvent(&dlg, &rightClick);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* action : menu->actions()) {
        items << (action->isSeparator() ? "-" : action->text());
    }
    EXPECT_EQ(items, QStringList({"关闭(&C)", "-", "关于 Pelmora(&A)..."}));

    bool seen = false;
    OnNextModal(
        [](QWidget* about) {
            EXPECT_EQ(about->windowTitle(), "关于 Pelmora");
            EXPECT_NE(about->findChild<QLabel*>(), nullptr);
            QStringList texts;
            for (QLabel* label : about->findChildren<QLabel*>()) {
                // The icon label has no text of its own to compare, so a marker stands for it in
                // the list.
                texts << (label->pixmap().isNull() ? label->text() : "<icon>");
            }
            EXPECT_EQ(texts, QStringList({"<icon>", "Pelmora 1.0 版"}));
            EXPECT_EQ(about->findChild<QPushButton*>()->text(), "确定");
            EXPECT_TRUE(about->findChild<QPushButton*>()->isDefault());
        },
        &seen);
    // About is the last item because OnInitDialog appends it behind the separator. The trigger
    // comes back once the queued check has closed the box, so seen is settled by then.
    menu->actions().last()->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(AboutBox, AltSpaceOpensTheMenu) {
    CLoaderDlg& dlg = Start();
    QApplication::setActiveWindow(&dlg);
    QTest::keyClick(&dlg, Qt::Key_Space, Qt::AltModifier);
    EXPECT_NE(qobject_cast<QMenu*>(QApplication::activePopupWidget()), nullptr);
}

// Windows keeps the low four bits of a system command for itself, so the handler must ignore them:
// 0x001F with those bits cleared is 0x0010, the About command, while 0x0020 stays a different one.
TEST_F(AboutBox, SystemCommandsWithTheLowFourBitsSetOpenItToo) {
    auto& dlg = Start<SysCommandDlg>();
    for (UINT id : {0x0010u, 0x0011u, 0x001Fu}) {
        bool seen = false;
        OnNextModal([](QWidget*) {}, &seen);
        dlg.OnSysCommand(id, 0);
        EXPECT_TRUE(seen) << id;
    }
    // Other commands take the default way: the close item ends the dialog.
    dlg.OnSysCommand(0x0020, 0);
    EXPECT_TRUE(dlg.isVisible());
    dlg.OnSysCommand(SC_CLOSE, 0);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), IDCANCEL);
}

TEST_F(AboutBox, ScreenshotsOfBothDialogs) {
    auto& dlg = Start<SysCommandDlg>();
    // Puts a known text in the status line for the picture.
    dlg.OnFlashStatus(255, 1);
    // Saving does not create folders, so the target folder has to exist first.
    ASSERT_TRUE(QDir().mkpath(SCREENSHOT_DIR));
    EXPECT_TRUE(dlg.grab().save(SCREENSHOT_DIR "/main_dialog.png"));
    bool seen = false;
    OnNextModal(
        [](QWidget* about) { EXPECT_TRUE(about->grab().save(SCREENSHOT_DIR "/about_box.png")); },
        &seen);
    dlg.OnSysCommand(IDM_ABOUTBOX, 0);
    EXPECT_TRUE(seen);
}

} // namespace
