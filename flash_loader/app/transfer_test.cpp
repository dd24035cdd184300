/*
 * Presses the dialog's program and read buttons against a simulated device and checks what
 * follows: the status texts, which controls are enabled, the commands the device took, and the
 * bytes left in its flash or in bin/flash.bin. The dialog is started on a device first, since the
 * image path and the region can be set only once it exists. Transfers run on a worker, so a result
 * is awaited with WaitForStatus and the release of the controls with WaitForUnlock. Tests that
 * loop over rows call SetUp again for each, because one row may change or remove files that the
 * next one needs.
 */
#include "app/dialog_fixture.h"

#include <QApplication>
#include <QFileDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {

using Fault = TargetDevice::Fault;

// Regions of the fixture's models: "boot" at 0 (0x1000 bytes), "app" at
// 0x10000 (0x20000 bytes).
constexpr int AppRegion = 1;

class TransferStart : public DeviceFixture {};

// Each row breaks one condition of a transfer after the link is ready, presses a button and
// expects the matching text. A refusal is not a lost link: the transfer buttons must come back
// enabled too.
TEST_F(TransferStart, RefusalsBeforeTheTransferLeaveTheDialogReady) {
    struct Row {
        const char* what;
        int button;
        std::function<void()> prepare;
        QString status;
    };
    const QString missing = m_dir.filePath("missing.bin");
    const QString flashBin = m_dir.filePath("bin/flash.bin");
    const Row rows[] = {
        {"no path stored", IDC_BUTTON_PROGRAM, [] {}, "不能打开文件 "},
        {"image missing", IDC_BUTTON_PROGRAM, [&] { m_dlg->m_strImagePath = missing; },
         "不能打开文件 " + missing},
        {"a folder chosen", IDC_BUTTON_PROGRAM,
         [&] { m_dlg->m_strImagePath = m_dir.filePath("cmd"); },
         "不能打开文件 " + m_dir.filePath("cmd")},
        {"image ends before the region's address", IDC_BUTTON_PROGRAM,
         [&] {
             // One byte short of the region's address 0x10000. The limit is exact: an image that
             // ends just at the address is accepted, as the first row of
             // ProgramWritesExactlyTheRegionsBytes shows.
             WriteFile("short.bin", QByteArray(0xFFFF, '\x11'));
             m_dlg->m_strImagePath = m_dir.filePath("short.bin");
             Combo(IDC_COMBO_REGION)->setCurrentIndex(AppRegion);
         },
         "地址配置错误!"},
        {"no bin folder", IDC_BUTTON_READ, [&] { QDir(m_dir.filePath("bin")).removeRecursively(); },
         "不能打开文件 " + flashBin},
        {"region beyond the reloaded table, program", IDC_BUTTON_PROGRAM,
         [&] {
             // The file shrinks to one region after the dialog has filled its list, so index 1 can
             // still be selected but lies past the end of the table that the transfer loads again.
             WriteFile("cmd/alpha/config.ini", "1\nboot, 0, 1000\n");
             Combo(IDC_COMBO_REGION)->setCurrentIndex(AppRegion);
         },
         "地址配置错误!"},
        {"region beyond the reloaded table, read", IDC_BUTTON_READ,
         [&] {
             // The read direction must make the same check against the reloaded table, although it
             // needs no image.
             WriteFile("cmd/alpha/config.ini", "1\nboot, 0, 1000\n");
             Combo(IDC_COMBO_REGION)->setCurrentIndex(AppRegion);
         },
         "地址配置错误!"},
        {"no region selected", IDC_BUTTON_PROGRAM,
         [&] {
             // 0x20000 bytes reach past the start of both regions, so the refusal can't come from
             // a short image, only from the missing selection.
             WriteFile("long.bin", QByteArray(0x20000, '\x11'));
             m_dlg->m_strImagePath = m_dir.filePath("long.bin");
             Combo(IDC_COMBO_REGION)->setCurrentIndex(-1);
         },
         "地址配置错误!"},
        {"loader file gone", IDC_BUTTON_READ, [&] { RemoveFile("cmd/alpha/boot2.bin"); },
         "打开Boot2文件出错 .\\cmd\\alpha\\boot2.bin"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        StartReady();
        // Connecting has already sent bytes. Clearing the log here lets the last check of the row
        // see only what the press sent.
        m_target->ClearLog();
        row.prepare();
        Click(row.button);
        EXPECT_TRUE(WaitForStatus(row.status));
        // The text and the unlock are awaited separately; the controls are looked at only after
        // the second.
        ASSERT_TRUE(WaitForUnlock());
        for (int id : {IDC_BUTTON_PROGRAM, IDC_BUTTON_READ, IDC_BUTTON_RESET, IDC_COMBO_MODEL,
                       IDC_COMBO_PORT, IDC_COMBO_REGION, IDC_CHECK_DTR, IDC_CHECK_RTS}) {
            EXPECT_TRUE(Enabled(id)) << id;
        }
        // Nothing at all may reach the device: the refusal has to come before the first command,
        // and so before anything is erased.
        EXPECT_TRUE(m_target->Received().empty());
    }
}

// Regions of the first model here: "r" at 0x1000 (0x800 bytes), "empty" at
// 0x2000 (no bytes), "low" at 0 (0x800 bytes).
constexpr DWORD RegionAddress = 0x1000;
// Sixteen chunks of 128 bytes, the number that the command counts and percentages below are built
// on.
constexpr DWORD RegionLength = 0x800;
constexpr int EmptyRegion = 1;
constexpr int LowRegion = 2;

class Transfer : public TransferStart {
protected:
    // Replaces the model's table, so it has to run before StartReady loads it. The numbers in the
    // file are hexadecimal.
    void SetUp() override {
        TransferStart::SetUp();
        WriteFile("cmd/alpha/config.ini", "3\nr, 1000, 800\nempty, 2000, 0\nlow, 0, 800\n");
    }

    // An image of `length` bytes: byte k is k * 7 + k / 251, never 0xFF in a row.
    QByteArray Image(int length) {
        // The remainder of 255 keeps each byte between 0 and 254, so no chunk can pass for blank.
        // The k / 251 term shifts the pattern as it repeats: byte 0 is 0 but byte 255 is (1785 +
        // 1) % 255 = 1, so data put at a wrong offset shows up.
        QByteArray image(length, '\0');
        for (int k = 0; k < length; ++k) {
            image[k] = char((k * 7 + k / 251) % 255);
        }
        WriteFile("image.bin", image);
        // Needs the dialog to exist, so Image is called after the start.
        m_dlg->m_strImagePath = m_dir.filePath("image.bin");
        return image;
    }
    // What the region holds on the device.
    QByteArray Flash(DWORD address, DWORD length) const {
        const std::vector<BYTE> bytes = m_target->ReadFlash(address, length);
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }
    // Sets the simulated flash directly, without a command. Filling with 0x00 before a transfer
    // makes erased bytes, which read 0xFF, differ from untouched ones.
    void Fill(DWORD address, DWORD length, BYTE value) {
        m_target->WriteFlash(address, std::vector<BYTE>(length, value));
    }
    // Works on a copy of the device's log and keeps its order. In these tests 'B' erases, 'C'
    // programs a chunk and 'D' reads.
    std::vector<TargetDevice::Command> CommandsOf(char letter) const {
        std::vector<TargetDevice::Command> commands = m_target->Commands();
        std::erase_if(commands, [letter](const auto& command) { return command.letter != letter; });
        return commands;
    }
    bool AllEnabled(std::initializer_list<int> ids) const {
        return std::all_of(ids.begin(), ids.end(), [this](int id) { return Enabled(id); });
    }
    // Not the opposite of AllEnabled: when just some of the controls are enabled, both return
    // false.
    bool NoneEnabled(std::initializer_list<int> ids) const {
        return std::none_of(ids.begin(), ids.end(), [this](int id) { return Enabled(id); });
    }
};

// The whole region is erased whatever the image's length; then only the bytes that lie in both the
// image and the region are programmed.
TEST_F(Transfer, ProgramWritesExactlyTheRegionsBytes) {
    struct Row {
        const char* what;
        int region;
        int imageLength;
        DWORD programmed; // bytes taken from the image at the region's address
    };
    // The image is addressed from 0, so its part for a region begins at the region's address. With
    // 0x1300 bytes and a region at 0x1000, 0x300 bytes are programmed and the other 0x500 stay
    // erased.
    const Row rows[] = {
        {"image as long as the address", 0, 0x1000, 0},
        {"image ending inside the region", 0, 0x1300, 0x300},
        {"image ending with the region", 0, 0x1800, 0x800},
        {"image longer than the region", 0, 0x2400, 0x800},
        {"image shorter than a region at 0", LowRegion, 0x300, 0x300},
        {"region of no bytes", EmptyRegion, 0x2000, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        StartReady();
        // The empty region really lies at 0x2000, but with a length of 0 the address picks no
        // bytes, so RegionAddress serves for it as well.
        const DWORD address = row.region == LowRegion ? 0 : RegionAddress;
        const DWORD length = row.region == EmptyRegion ? 0 : RegionLength;
        Fill(address, length, 0x00);
        Combo(IDC_COMBO_REGION)->setCurrentIndex(row.region);
        const QByteArray image = Image(row.imageLength);

        Click(IDC_BUTTON_PROGRAM);
        ASSERT_TRUE(WaitForStatus("烧写成功"));
        ASSERT_TRUE(WaitForUnlock());
        // The programmed bytes, then 0xFF up to the region's end. A 0x00 left over from Fill would
        // mean that the erase missed a byte.
        const QByteArray expected =
            image.mid(address, row.programmed) + QByteArray(length - row.programmed, '\xFF');
        EXPECT_EQ(Flash(address, length), expected);
        EXPECT_TRUE(
            AllEnabled({IDC_BUTTON_PROGRAM, IDC_BUTTON_READ, IDC_BUTTON_RESET, IDC_COMBO_MODEL,
                        IDC_COMBO_PORT, IDC_COMBO_REGION, IDC_CHECK_DTR, IDC_CHECK_RTS}));
        // The bar must reach its end even in the rows where no byte is programmed.
        EXPECT_EQ(Progress(), 100);
    }
}

// A chunk of nothing but 0xFF equals erased flash, so leaving it out saves a command and the
// region still ends up equal to the image.
TEST_F(Transfer, BlankChunksAreNotSent) {
    StartReady();
    QByteArray image = Image(0x1800);
    // 0x1080 is the start of the region's second chunk, so exactly one whole chunk turns blank and
    // 15 of the 16 are sent.
    image.replace(0x1080, 128, QByteArray(128, '\xFF'));
    // Image has already written the file without the blank chunk, so the changed bytes must be
    // stored again before the press.
    WriteFile("image.bin", image);
    Click(IDC_BUTTON_PROGRAM);
    ASSERT_TRUE(WaitForStatus("烧写成功"));
    const auto programs = CommandsOf('C');
    EXPECT_EQ(programs.size(), 15u);
    EXPECT_TRUE(std::none_of(programs.begin(), programs.end(),
                             [](const auto& command) { return command.address == 0x1080; }));
    EXPECT_EQ(Flash(RegionAddress, RegionLength), image.mid(RegionAddress, RegionLength));
}

TEST_F(Transfer, ControlsStayLockedWhileTheBarFollowsTheReports) {
    StartReady();
    Image(0x1800);
    // Drops the texts of the connect, so that the first entry is the transfer's own.
    m_statusHistory.clear();
    bool lockedThroughout = true;
    // The controls are sampled at each change of the bar, while the worker is still busy; one
    // unlocked moment leaves the flag false for good.
    QObject::connect(
        static_cast<QProgressBar*>(Item(IDC_PROGRESS)), &QProgressBar::valueChanged, [&] {
            lockedThroughout &=
                NoneEnabled({IDC_BUTTON_PROGRAM, IDC_BUTTON_READ, IDC_BUTTON_RESET, IDC_COMBO_MODEL,
                             IDC_COMBO_PORT, IDC_COMBO_REGION, IDC_CHECK_DTR, IDC_CHECK_RTS}) &&
                AllEnabled({IDC_EDIT_PATH, IDC_BUTTON_OPEN});
        });
    Click(IDC_BUTTON_PROGRAM);
    ASSERT_TRUE(WaitForStatus("烧写成功"));
    EXPECT_TRUE(lockedThroughout);
    // One 4 KB block erased (0 to 20), sixteen chunks programmed (20 to 100).
    EXPECT_EQ(m_statusHistory.first(), "0%");
    // The erase takes the first 20 percent and the chunks share the other 80, so each of the
    // sixteen adds 5: the first chunk's report is 25%.
    EXPECT_TRUE(m_statusHistory.contains("20%"));
    EXPECT_TRUE(m_statusHistory.contains("25%"));
    EXPECT_EQ(m_statusHistory.mid(m_statusHistory.size() - 2), QStringList({"100%", "烧写成功"}));
}

TEST_F(Transfer, ASecondPressRightAfterTheFirstStartsNothing) {
    StartReady();
    Image(0x1800);
    // The first worker has not yet loaded its files: the press itself locks.
    Click(IDC_BUTTON_PROGRAM);
    // A second program run would double the counts to 2 erases and 32 chunks, and the read press
    // would add 'D' commands.
    Click(IDC_BUTTON_PROGRAM);
    Click(IDC_BUTTON_READ);
    ASSERT_TRUE(WaitForStatus("烧写成功"));
    EXPECT_EQ(CommandsOf('B').size(), 1u);
    EXPECT_EQ(CommandsOf('C').size(), 16u);
    EXPECT_TRUE(CommandsOf('D').empty());
}

TEST_F(Transfer, ReadWritesExactlyTheRegionToFlashBin) {
    struct Row {
        int region;
        DWORD address, length;
    };
    for (const Row& row : {Row{0, RegionAddress, RegionLength}, Row{EmptyRegion, 0x2000, 0}}) {
        SCOPED_TRACE(row.length);
        SetUp();
        // Longer than the region, so that a file overwritten without being cut would keep a tail
        // of 'x' and fail the size check.
        WriteFile("bin/flash.bin", QByteArray(0x5000, 'x'));
        StartReady();
        std::vector<BYTE> contents(row.length);
        for (DWORD k = 0; k < row.length; ++k) {
            // Cut to a byte, this repeats only after 256 bytes. Bytes 0 and 128 are 5 and 133, so
            // neighbouring pieces of 128 bytes can't be exchanged unnoticed.
            contents[k] = BYTE(k * 13 + 5);
        }
        m_target->WriteFlash(row.address, contents);
        Combo(IDC_COMBO_REGION)->setCurrentIndex(row.region);

        Click(IDC_BUTTON_READ);
        ASSERT_TRUE(WaitForStatus("读取成功，保存在 .\\bin\\flash.bin"));
        ASSERT_TRUE(WaitForUnlock());
        EXPECT_EQ(ReadFile("bin/flash.bin"), Flash(row.address, row.length));
        EXPECT_EQ(ReadFile("bin/flash.bin").size(), qsizetype(row.length));
        EXPECT_TRUE(Enabled(IDC_BUTTON_READ));
        EXPECT_TRUE(Enabled(IDC_BUTTON_RESET));
    }
}

// A lost link, unlike a refusal, leaves both transfer buttons disabled until a new connect
// succeeds, while the reset button and the selections stay usable.
TEST_F(Transfer, DeviceFallingSilentEndsWithTheLinkLostAndReconnectOffered) {
    for (int button : {IDC_BUTTON_PROGRAM, IDC_BUTTON_READ}) {
        SCOPED_TRACE(button);
        SetUp();
        // A read that fails must leave the earlier result untouched, and no partial file beside it
        // in the folder.
        WriteFile("bin/flash.bin", "earlier read");
        StartReady();
        Image(0x1800);
        m_target->InjectFault({Fault::Kind::Silence, 1, 0, 1, 3});

        Click(button);
        ASSERT_TRUE(WaitForStatus("通信错误"));
        ASSERT_TRUE(WaitForUnlock());
        EXPECT_TRUE(AllEnabled({IDC_BUTTON_RESET, IDC_COMBO_MODEL, IDC_COMBO_PORT, IDC_COMBO_REGION,
                                IDC_CHECK_DTR, IDC_CHECK_RTS}));
        EXPECT_TRUE(NoneEnabled({IDC_BUTTON_PROGRAM, IDC_BUTTON_READ}));
        EXPECT_EQ(ReadFile("bin/flash.bin"), "earlier read");
        EXPECT_EQ(QDir(m_dir.filePath("bin")).entryList(QDir::Files), QStringList{"flash.bin"});

        // The user reconnects once the device, powered up again, answers.
        m_target->Reboot();
        Click(IDC_BUTTON_RESET);
        ASSERT_TRUE(WaitForStatus("就绪"));
        ASSERT_TRUE(WaitForConnectEnd());
        EXPECT_TRUE(Enabled(IDC_BUTTON_PROGRAM));
    }
}

// Enter on a button whose press disables it, and Enter again, as a user may
// press it twice: the second goes to "打 开", whose file dialog is cancelled,
// and the worker runs to its end in a dialog that stays open.
TEST_F(Transfer, EnterTwiceOnAButtonLetsTheWorkerRunToItsEnd) {
    struct Row {
        int button;
        bool silent; // no prompt: "复 位" waits for the connect to stop
        QStringList end;
    };
    const Row rows[] = {
        {IDC_BUTTON_PROGRAM, false, {"100%", "烧写成功"}},
        {IDC_BUTTON_READ, false, {"100%", "读取成功，保存在 .\\bin\\flash.bin"}},
        {IDC_BUTTON_RESET, true, {"", "等待从机连接"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        SetUp();
        CLoaderDlg& dlg = row.silent ? StartOnDevice(Silent()) : StartReady();
        ASSERT_TRUE(WaitForStatus(row.silent ? "等待从机连接" : "就绪"));
        Image(0x1800);
        // Qt gives keyboard focus only within the active window, so the dialog is made active
        // before setFocus.
        QApplication::setActiveWindow(&dlg);
        Item(row.button)->setFocus();

        QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
        // The press disabled the focused button, and Qt passed the focus on to a control that is
        // still enabled.
        EXPECT_EQ(dlg.focusWidget(), Item(IDC_BUTTON_OPEN));
        bool fileDialogSeen = false;
        // Queued before the second Enter because the file dialog runs its own event loop inside
        // that keyClick. The timer fires in that loop and rejects the dialog; without it the call
        // would not return.
        QTimer::singleShot(0, [&] {
            auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            fileDialogSeen = files != nullptr;
            if (files != nullptr) {
                files->reject();
            }
        });
        QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(fileDialogSeen);
        // The last two texts show that the worker got to its end: a transfer reaches 100% and its
        // result, a reset clears the text and waits for the device again.
        EXPECT_TRUE(
            WaitFor([&] { return m_statusHistory.mid(m_statusHistory.size() - 2) == row.end; }));
        ASSERT_TRUE(WaitForUnlock());
        EXPECT_TRUE(dlg.isVisible());
    }
}

// The close comes from the event loop after the first chunk's report: the
// report's own handler holds the worker. The worker takes the stop before its
// next command, which may be the second chunk's or the third's.
TEST_F(Transfer, ClosingDuringATransferStopsItAndWaits) {
    CLoaderDlg& dlg = StartReady();
    const QByteArray image = Image(0x1800);
    Fill(RegionAddress, RegionLength, 0x00);
    m_target->ClearLog();
    QObject::connect(static_cast<QProgressBar*>(Item(IDC_PROGRESS)), &QProgressBar::valueChanged,
                     &dlg, [&dlg](int value) {
                         // 25 is the report of the first chunk: 20 for the erase and 5 for one
                         // chunk of sixteen.
                         if (value == 25) {
                             QMetaObject::invokeMethod(
                                 &dlg, [&dlg] { dlg.close(); }, Qt::QueuedConnection);
                         }
                     });
    Click(IDC_BUTTON_PROGRAM);
    ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }));
    // The dialog is destroyed before the log and the flash are examined, so their state is final.
    m_dlg.reset();

    EXPECT_EQ(CommandsOf('B').size(), 1u);
    const auto programs = CommandsOf('C');
    ASSERT_GE(programs.size(), 1u);
    ASSERT_LE(programs.size(), 2u);
    // Either 128 or 256 bytes, depending on when the worker saw the stop. The flash must hold just
    // these and be erased beyond them, since the erase was finished before the first chunk.
    const auto sent = qsizetype(programs.size() * CFlashProtocol::ChunkSize);
    for (std::size_t k = 0; k < programs.size(); ++k) {
        EXPECT_EQ(programs[k].address, RegionAddress + k * CFlashProtocol::ChunkSize);
    }
    EXPECT_EQ(Flash(RegionAddress, RegionLength),
              image.mid(RegionAddress, sent) + QByteArray(RegionLength - sent, '\xFF'));
}

// Records in order what a close brings: the window hidden, the texts shown,
// the end of the dialog.
class CloseLog : public QObject {
public:
    // The status widget must be a QLineEdit, as the cast is not checked. Being the context of both
    // connections, the log stops receiving when it is destroyed.
    CloseLog(QDialog& dlg, QWidget* status) {
        dlg.installEventFilter(this);
        connect(static_cast<QLineEdit*>(status), &QLineEdit::textChanged, this,
                [this](const QString& text) { events << text; });
        connect(&dlg, &QDialog::finished, this, [this] { events << "ended"; });
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide) {
            events << "hidden";
        }
        // False hands the event on, so watching doesn't change how the dialog closes.
        return false;
    }
    QStringList events;
};

// The device falls silent at the second read command: the worker waits on its
// answer, then resynchronises, until the close stops it; its last text comes
// after the window has gone.
TEST_F(Transfer, ClosingWhileAReadWaitsOnASilentDeviceHidesTheWindowFirst) {
    CLoaderDlg& dlg = StartReady();
    m_target->InjectFault({Fault::Kind::Silence, 1, 0, 1, 1});
    Click(IDC_BUTTON_READ);
    // The fault is used up once the device has fallen silent, so the close is sure to meet a
    // waiting worker.
    ASSERT_TRUE(WaitFor([&] { return m_target->PendingFaults() == 0; }));
    CloseLog log(dlg, Item(IDC_EDIT_STATUS));
    dlg.close();
    // Checked with no wait after close(), so the call itself must last until the worker has
    // stopped and the dialog has ended.
    EXPECT_EQ(log.events, QStringList({"hidden", "通信错误", "ended"}));
    EXPECT_EQ(CommandsOf('D').size(), 1u);
}

} // namespace
