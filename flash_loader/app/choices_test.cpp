/*
 * Plays a user's choices on the loader dialog: the lists, the DTR and RTS boxes and the file
 * dialog behind "打 开". The tests act on the real widgets of a dialog started by the fixture, then
 * compare its members, cmd/root.bin, the status line and the ports that were opened. A connect
 * runs on a worker thread, so a test that counts opened ports first waits for the connect to end.
 * One group does the opposite and makes its choice while a connect over a slow line is still
 * running.
 */
#include "app/dialog_fixture.h"

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <optional>

namespace {

// Picks a user's choice in a list, as the arrow keys do.
void ChooseNext(QComboBox* list) {
    QTest::keyClick(list, Qt::Key_Down);
}
// The arrow keys cannot pick the entry that is already current, so the signal of such a pick is
// emitted directly.
void ChooseSame(QComboBox* list) {
    emit list->activated(list->currentIndex());
}

class ListChoice : public DialogFixture {};

TEST_F(ListChoice, SavesTheSelectionAndConnectsAgain) {
    CLoaderDlg& dlg = Start();
    ASSERT_TRUE(WaitForConnectEnd());
    // root.bin holds the model, then the port: 01 02 is "beta" on COM3. One step down the port
    // list gives index 3, the bytes 01 03 and COM4 as the next port opened.
    ChooseNext(Combo(IDC_COMBO_PORT));
    EXPECT_EQ(dlg.m_nPortSel, 3);
    EXPECT_EQ(ReadFile("cmd/root.bin"), QByteArray("\x01\x03", 2));
    ASSERT_TRUE(WaitForConnectEnd());
    EXPECT_EQ(NoDevice().Opened(), std::vector<std::string>({"COM3", "COM4"}));

    ChooseNext(Combo(IDC_COMBO_MODEL));
    EXPECT_EQ(ReadFile("cmd/root.bin"), QByteArray("\x02\x03", 2));
    ASSERT_TRUE(WaitForConnectEnd());
    EXPECT_EQ(NoDevice().Opened().size(), 3u);
}

TEST_F(ListChoice, TheSameEntryAgainReconnectsWithoutSaving) {
    // The first two bytes are the usual selection; the two behind them must survive as well, which
    // shows that the file is left alone.
    WriteFile("cmd/root.bin", QByteArray("\x01\x02\x09\x09", 4));
    Start();
    ASSERT_TRUE(WaitForConnectEnd());
    ChooseSame(Combo(IDC_COMBO_MODEL));
    ASSERT_TRUE(WaitForConnectEnd());
    EXPECT_EQ(ReadFile("cmd/root.bin"), QByteArray("\x01\x02\x09\x09", 4));
    EXPECT_EQ(NoDevice().Opened().size(), 2u);
}

TEST_F(ListChoice, UnwritableSelectionFileStopsTheConnectUntilReset) {
    CLoaderDlg& dlg = Start();
    ASSERT_TRUE(WaitForConnectEnd());
    // A folder in its place: not even root can write it.
    RemoveFile("cmd/root.bin");
    // mkpath fails while a plain file has that name, so the file is removed first.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("cmd/root.bin"));

    ChooseNext(Combo(IDC_COMBO_PORT));
    EXPECT_EQ(Text(IDC_EDIT_STATUS), "打开选择文件出错 .\\cmd\\root.bin");
    EXPECT_EQ(dlg.m_nPortSel, 3);
    EXPECT_FALSE(dlg.m_link.m_bBusy);
    EXPECT_EQ(NoDevice().Opened().size(), 1u);

    // The choice was kept in the dialog although it could not be saved, so the reset connects on
    // COM4, not COM3.
    static_cast<QPushButton*>(Item(IDC_BUTTON_RESET))->click();
    ASSERT_TRUE(WaitForConnectEnd());
    EXPECT_EQ(NoDevice().Opened(), std::vector<std::string>({"COM3", "COM4"}));
}

TEST_F(ListChoice, NewModelRefillsTheRegionList) {
    WriteFile("cmd/gamma/config.ini", "3\nlow, 0, 10\nmid, 10, 10\nhigh, 20, 10\n");
    Start();
    ASSERT_TRUE(WaitForConnectEnd());
    // Moves off entry 0 first; otherwise the final index check would pass without a refill.
    Combo(IDC_COMBO_REGION)->setCurrentIndex(1);
    ChooseNext(Combo(IDC_COMBO_MODEL));
    EXPECT_EQ(Entries(IDC_COMBO_REGION), QStringList({"low", "mid", "high"}));
    EXPECT_EQ(Combo(IDC_COMBO_REGION)->currentIndex(), 0);
}

TEST_F(ListChoice, ResetPutsTheStoredPathBackIntoTheField) {
    CLoaderDlg& dlg = Start();
    dlg.m_strImagePath = "/stored.bin";
    static_cast<QLineEdit*>(Item(IDC_EDIT_PATH))->setText("/typed.bin");
    // The dialog's members are written to its controls here, so a typed path that was not yet
    // taken over is lost.
    ChooseSame(Combo(IDC_COMBO_PORT));
    EXPECT_EQ(Text(IDC_EDIT_PATH), "/stored.bin");
}

class ListChoiceDuringAConnect : public DeviceFixture {};

// The connect's own texts come right after the message. It comes back once the
// connect, or the one that "复 位" asked for meanwhile, has brought the link up
// or ended with no text of its own; a failure's text stays.
TEST_F(ListChoiceDuringAConnect, SelectionThatCannotBeSavedIsShownAgainUnlessTheConnectFails) {
    const QString unsaved = "打开选择文件出错 .\\cmd\\root.bin";
    struct Row {
        const char* what;
        int list;
        std::function<void()> prepare;
        bool reset;
        QStringList after;
        bool linkUp;
    };
    // The first connect uses "alpha" on COM1, so the next entries are "beta" and COM2. The third
    // row ends with a failure text, which stays; in the fourth the new connect clears the line and
    // fails without a text, so the unsaved message returns.
    const Row rows[] = {
        {"link comes up", IDC_COMBO_MODEL, [] {}, false, {"Boot2 运行", "就绪", unsaved}, true},
        {"link fails",
         IDC_COMBO_MODEL,
         [&] { m_target->InjectFault({TargetDevice::Fault::Kind::WrongBoot2Ready}); },
         false,
         {"通信错误"},
         false},
        {"复 位, and the new model's loader is missing",
         IDC_COMBO_MODEL,
         [&] { RemoveFile("cmd/beta/boot2.bin"); },
         true,
         {"Boot2 运行", "就绪", "打开Boot2文件出错 .\\cmd\\beta\\boot2.bin"},
         false},
        {"复 位, and the new port cannot be opened",
         IDC_COMBO_PORT,
         [] {},
         true,
         {"Boot2 运行", "就绪", "", unsaved},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The previous row left a folder at this path, and SetUp could not write its file over it.
        // In the first row a plain file is there and nothing is removed.
        QDir(m_dir.filePath("cmd/root.bin")).removeRecursively();
        SetUp();
        // Where the port list's next entry leads.
        setenv("PELMORA_COM2", "/nonexistent/tty", 1);
        // The 300-byte loader goes out as two blocks of about 133 ms each, which leaves roughly a
        // quarter of a second for the choice and the click.
        StartOnDevice({}, std::make_unique<SlowLinePort>(SlowLineBaud));
        // Must follow StartOnDevice, which creates the m_target that a row may inject a fault
        // into.
        row.prepare();
        ASSERT_TRUE(WaitForStatus("Boot1 运行"));
        // Replaced only now, since the dialog has to read its start selection from the file first.
        RemoveFile("cmd/root.bin");
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("cmd/root.bin"));

        ChooseNext(Combo(row.list));
        EXPECT_EQ(Text(IDC_EDIT_STATUS), unsaved);
        if (row.reset) {
            Click(IDC_BUTTON_RESET);
        }
        ASSERT_TRUE(WaitForConnectEnd());
        // Texts from before the choice are cut off; the comparison starts at the first showing of
        // the message.
        EXPECT_EQ(m_statusHistory.mid(m_statusHistory.indexOf(unsaved)),
                  QStringList({unsaved}) + row.after);
        EXPECT_EQ(Enabled(IDC_BUTTON_PROGRAM), row.linkUp);
    }
    unsetenv("PELMORA_COM2");
}

class LineSwitch : public DialogFixture {};

TEST_F(LineSwitch, BoxesSpringBackWhenThePortDoesNotTakeTheSetting) {
    struct Row {
        int box;
        bool checkedBefore;
    };
    // The second value is the box's start state: DTR begins set and RTS clear, and a refused click
    // must restore just that.
    for (const Row& row : {Row{IDC_CHECK_DTR, true}, Row{IDC_CHECK_RTS, false}}) {
        SCOPED_TRACE(row.box);
        SetUp();
        CLoaderDlg& dlg = Start();
        QTest::mouseClick(Item(row.box), Qt::LeftButton);
        EXPECT_EQ(Checked(row.box), row.checkedBefore);
        EXPECT_EQ(row.box == IDC_CHECK_DTR ? dlg.m_bDtr : dlg.m_bRts, row.checkedBefore);
        EXPECT_EQ(Text(IDC_EDIT_STATUS), "");
    }
}

TEST_F(LineSwitch, BoxesSwitchTheLinesOfThePort) {
    auto port = std::make_unique<ModemLinePort>();
    // Taken before the port is moved into the dialog, whose link then owns it; the reference is
    // good as long as the dialog lives.
    ModemLinePort& lines = *port;
    CLoaderDlg& dlg = Start(std::move(port));
    // The click also takes a typed path along.
    static_cast<QLineEdit*>(Item(IDC_EDIT_PATH))->setText("/typed.bin");
    QTest::mouseClick(Item(IDC_CHECK_DTR), Qt::LeftButton);
    QTest::mouseClick(Item(IDC_CHECK_RTS), Qt::LeftButton);
    QTest::mouseClick(Item(IDC_CHECK_RTS), Qt::LeftButton);
    EXPECT_EQ(lines.dtr, std::vector<BOOL>({0}));
    EXPECT_EQ(lines.rts, std::vector<BOOL>({1, 0}));
    EXPECT_FALSE(Checked(IDC_CHECK_DTR));
    EXPECT_EQ(dlg.m_bDtr, 0);
    EXPECT_EQ(dlg.m_strImagePath, "/typed.bin");
}

class OpenButton : public DialogFixture {
protected:
    // Clicks "打 开" and lets answer() handle the file dialog.
    void ClickOpen(std::function<void(QFileDialog*)> answer) {
        bool seen = false;
        // Queued before the click, because click() does not return until the file dialog closes.
        // The timer fires inside that dialog's own event loop, where answer() can close it.
        QTimer::singleShot(0, [&] {
            auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            seen = files != nullptr;
            if (files != nullptr) {
                answer(files);
            }
        });
        static_cast<QPushButton*>(Item(IDC_BUTTON_OPEN))->click();
        EXPECT_TRUE(seen);
    }
};

TEST_F(OpenButton, ChosenFileGoesIntoTheFieldAndThePath) {
    CLoaderDlg& dlg = Start();
    WriteFile("images/app.bin", "image");
    const QString chosen = m_dir.filePath("images/app.bin");
    ClickOpen([&](QFileDialog* files) {
        EXPECT_EQ(files->nameFilters(),
                  QStringList({"Bin Files ( *.bin ) (*.bin)", "All Files ( *.* ) (*)"}));
        EXPECT_EQ(files->selectedNameFilter(), "Bin Files ( *.bin )");
        files->selectFile(chosen);
        // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(files)->accept();
    });
    EXPECT_EQ(dlg.m_strImagePath, chosen);
    EXPECT_EQ(Text(IDC_EDIT_PATH), chosen);
}

TEST_F(OpenButton, SeveralFilesStoreTheirFolder) {
    CLoaderDlg& dlg = Start();
    WriteFile("images/a.bin", "a");
    WriteFile("images/b.bin", "b");
    ClickOpen([&](QFileDialog* files) {
        files->setDirectory(m_dir.filePath("images"));
        // Several names go into the file name field as one text, each in quotes, and are looked up
        // in the folder set above.
        files->selectFile("\"a.bin\" \"b.bin\"");
        static_cast<QDialog*>(files)->accept();
    });
    EXPECT_EQ(dlg.m_strImagePath, m_dir.filePath("images"));
}

TEST_F(OpenButton, CancelKeepsTheTypedPath) {
    CLoaderDlg& dlg = Start();
    static_cast<QLineEdit*>(Item(IDC_EDIT_PATH))->setText("/typed.bin");
    ClickOpen([](QFileDialog* files) { files->reject(); });
    // The stored path was empty before, so the press itself takes over the typed text, even when
    // the file dialog is cancelled.
    EXPECT_EQ(dlg.m_strImagePath, "/typed.bin");
    EXPECT_EQ(Text(IDC_EDIT_PATH), "/typed.bin");
}

} // namespace
