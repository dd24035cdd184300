#include "app/dialog_fixture.h"

#include <QPushButton>

#include <thread>

namespace {

using std::chrono::milliseconds;

class ConnectWorker : public DeviceFixture {};

TEST_F(ConnectWorker, LinkComesUpByItself) {
    CLoaderDlg& dlg = StartReady();
    EXPECT_EQ(m_statusHistory, QStringList({"等待从机连接", "Boot1 运行", "Boot2 运行", "就绪"}));
    EXPECT_TRUE(Enabled(IDC_BUTTON_PROGRAM));
    EXPECT_TRUE(Enabled(IDC_BUTTON_READ));
    EXPECT_FALSE(dlg.m_link.m_bAbort);
    // boot2.bin of 300 bytes goes out as two blocks, the second padded with 0xFF.
    const std::vector<BYTE> received = m_target->Received();
    ASSERT_GE(received.size(), 513u);
    EXPECT_EQ(received[0], 2);
    EXPECT_EQ(received[1 + 299], 0x42);
    EXPECT_EQ(received[1 + 300], 0xFF);
}

TEST_F(ConnectWorker, SecondModelSendsItsPreambleFirst) {
    WriteFile("cmd/root.bin", QByteArray("\x01\x00", 2));
    SimulatedTarget::Options options;
    options.device.preambleLength = PreambleLength;
    StartReady(options);
    const std::vector<BYTE> received = m_target->Received();
    ASSERT_GE(received.size(), 35u);
    EXPECT_EQ(std::vector<BYTE>(received.begin(), received.begin() + 34),
              std::vector<BYTE>(34, 0x56));
    EXPECT_EQ(received[34], 2);
}

class ConnectWorkerFailure : public DialogFixture {};

TEST_F(ConnectWorkerFailure, MissingLoaderFileStopsBeforeThePortIsOpened) {
    RemoveFile("cmd/beta/boot2.bin");
    CLoaderDlg& dlg = Start();
    ASSERT_TRUE(WaitForConnectEnd());
    EXPECT_EQ(Text(IDC_EDIT_STATUS), "打开Boot2文件出错 .\\cmd\\beta\\boot2.bin");
    EXPECT_EQ(Entries(IDC_COMBO_REGION), QStringList({"boot", "app"}));
    EXPECT_TRUE(NoDevice().Opened().empty());
    EXPECT_FALSE(Enabled(IDC_BUTTON_PROGRAM));
    EXPECT_FALSE(dlg.m_link.m_bAbort);
}

TEST_F(ConnectWorkerFailure, PortThatCannotBeOpenedLeavesTheLineEmpty) {
    Start();
    ASSERT_TRUE(WaitForConnectEnd());
    EXPECT_EQ(Text(IDC_EDIT_STATUS), "");
    EXPECT_EQ(NoDevice().Opened(), std::vector<std::string>{"COM3"});
    EXPECT_FALSE(Enabled(IDC_BUTTON_PROGRAM));
    EXPECT_FALSE(Enabled(IDC_BUTTON_READ));
    EXPECT_TRUE(Enabled(IDC_BUTTON_RESET));
}

TEST_F(ConnectWorkerFailure, ResetRepeatsAStartUpThatStopped) {
    const QByteArray config = ReadFile("cmd/beta/config.ini");
    RemoveFile("cmd/beta/config.ini");
    CLoaderDlg& dlg = Start();
    EXPECT_EQ(Combo(IDC_COMBO_MODEL)->count(), 0);
    EXPECT_TRUE(NoDevice().Opened().empty());

    WriteFile("cmd/beta/config.ini", config);
    static_cast<QPushButton*>(Item(IDC_BUTTON_RESET))->click();
    EXPECT_EQ(Entries(IDC_COMBO_MODEL), QStringList({"alpha", "beta", "gamma"}));
    EXPECT_EQ(Entries(IDC_COMBO_REGION), QStringList({"boot", "app"}));
    EXPECT_EQ(dlg.m_link.m_hNotifyWnd, &dlg);
    ASSERT_TRUE(WaitForConnectEnd());
    EXPECT_EQ(NoDevice().Opened(), std::vector<std::string>{"COM3"});
}

class Reset : public DeviceFixture {};

TEST_F(Reset, DuringThePromptWaitEndsTheConnectWithoutAReportAndConnectsAgain) {
    CLoaderDlg& dlg = StartOnDevice(Silent());
    ASSERT_TRUE(WaitForStatus("等待从机连接"));
    m_statusHistory.clear();

    Click(IDC_BUTTON_RESET);
    EXPECT_FALSE(Enabled(IDC_BUTTON_RESET));
    EXPECT_TRUE(dlg.m_link.m_bAbort);
    // "复 位" comes back as the stopped connect gives the link back, and the
    // new connect starts in the same step.
    ASSERT_TRUE(WaitFor([&] { return Enabled(IDC_BUTTON_RESET); }));
    EXPECT_TRUE(dlg.m_link.m_bBusy);
    EXPECT_FALSE(dlg.m_link.m_bAbort);
    // The stopped connect sent nothing.
    ASSERT_TRUE(WaitFor([&] { return m_statusHistory.size() >= 2; }));
    EXPECT_EQ(m_statusHistory, QStringList({"", "等待从机连接"}));
}

TEST_F(Reset, AfterThePromptLetsTheConnectFinishAndThenConnectsAgain) {
    CLoaderDlg& dlg = StartOnDevice({}, std::make_unique<SlowLinePort>(SlowLineBaud));
    ASSERT_TRUE(WaitForStatus("Boot1 运行"));

    Click(IDC_BUTTON_RESET);
    EXPECT_FALSE(Enabled(IDC_BUTTON_RESET));
    ASSERT_TRUE(WaitFor([&] { return Enabled(IDC_BUTTON_RESET); }));
    // The running connect reported its way to the end first; its link was given
    // up at once for the new connect.
    EXPECT_EQ(m_statusHistory.mid(0, 4),
              QStringList({"等待从机连接", "Boot1 运行", "Boot2 运行", "就绪"}));
    EXPECT_FALSE(Enabled(IDC_BUTTON_PROGRAM));
    EXPECT_TRUE(dlg.m_link.m_bBusy);
    EXPECT_FALSE(dlg.m_link.m_bAbort);
    ASSERT_TRUE(WaitForConnectEnd());
    EXPECT_EQ(Text(IDC_EDIT_STATUS), "就绪");
    EXPECT_EQ(m_statusHistory.count("就绪"), 2);
}

TEST_F(Reset, AfterReadyGivesUpTheLinkAndReopensThePort) {
    StartReady();
    m_target->ClearLog();
    Click(IDC_BUTTON_RESET);
    EXPECT_FALSE(Enabled(IDC_BUTTON_PROGRAM));
    // The device, still in its second stage, is powered up again.
    m_target->Reboot();
    ASSERT_TRUE(WaitForConnectEnd());
    EXPECT_EQ(Text(IDC_EDIT_STATUS), "就绪");
    EXPECT_TRUE(Enabled(IDC_BUTTON_PROGRAM));
    EXPECT_EQ(m_target->ReceivedRates().front(), 38400u);
}

// The press the moment the buttons light up, as the next thing the dialog's
// thread does.
class ClickWhenEnabled : public QObject {
public:
    explicit ClickWhenEnabled(QWidget* button) : m_button(static_cast<QPushButton*>(button)) {
        m_button->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange && m_button->isEnabled() && !m_bClicked) {
            m_bClicked = true;
            QMetaObject::invokeMethod(m_button, &QPushButton::click, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPushButton* m_button;
    bool m_bClicked = false;
};

TEST_F(ConnectWorker, APressTheMomentTheButtonsLightUpStartsTheTransfer) {
    for (bool afterAProgram : {false, true}) {
        SCOPED_TRACE(afterAProgram ? "after a program" : "after the connect");
        SetUp();
        WriteFile("image.bin", QByteArray(0x100, '\x11'));
        CLoaderDlg& dlg = StartOnDevice();
        dlg.m_strImagePath = m_dir.filePath("image.bin");
        if (afterAProgram) {
            ASSERT_TRUE(WaitForConnectEnd());
            Click(IDC_BUTTON_PROGRAM);
        }
        ClickWhenEnabled press(Item(IDC_BUTTON_READ));
        ASSERT_TRUE(WaitForStatus("读取成功，保存在 .\\bin\\flash.bin"));
        ASSERT_TRUE(WaitForUnlock());
        EXPECT_EQ(m_statusHistory.count("烧写成功"), afterAProgram ? 1 : 0);
    }
}

// A device that hangs in the middle of the largest upload, a boot2.bin of 255
// blocks: the host's writes pile up until they find no more room.
class StalledUpload : public DeviceFixture {
protected:
    // Counts the writes that failed: the stalled upload must end in one.
    class CountingPort : public ShortTimeoutPort {
    public:
        BOOL Write(const BYTE* bytes, DWORD n) override {
            const BOOL written = ShortTimeoutPort::Write(bytes, n);
            if (!written) {
                ++failedWrites;
            }
            return written;
        }
        std::atomic<int> failedWrites{0};
    };

    CLoaderDlg& StartStalled() {
        WriteFile("cmd/alpha/boot2.bin", QByteArray(MaxBoot2Blocks * Boot2BlockSize, '\x42'));
        SimulatedTarget::Options options;
        options.readLimit = 1 + 16 * Boot2BlockSize;
        m_target = std::make_unique<SimulatedTarget>(options);
        setenv("PELMORA_COM1", m_target->SlavePath().c_str(), 1);
        auto port = std::make_unique<CountingPort>();
        m_countingPort = port.get();
        CLoaderDlg& dlg = Start(std::move(port));
        EXPECT_TRUE(WaitFor([&] { return m_target->StoppedReading(); }));
        EXPECT_EQ(Text(IDC_EDIT_STATUS), "Boot1 运行");
        return dlg;
    }

    CountingPort* m_countingPort = nullptr;
};

TEST_F(StalledUpload, ResetGivesUpTheUploadAndConnectsOnceTheDeviceReadsAgain) {
    CLoaderDlg& dlg = StartStalled();
    Click(IDC_BUTTON_RESET);
    ASSERT_TRUE(WaitFor([&] { return Enabled(IDC_BUTTON_RESET); }));
    // The stopped connect did not wait for the device: it still reads nothing.
    EXPECT_TRUE(m_target->StoppedReading());
    EXPECT_EQ(m_countingPort->failedWrites, 1);
    EXPECT_TRUE(m_statusHistory.contains("通信错误"));
    EXPECT_TRUE(dlg.m_link.m_bBusy);

    // The new connect has opened the port afresh before the device, reset by
    // its user, reads again.
    ASSERT_TRUE(WaitForStatus("等待从机连接"));
    m_target->ClearLog();
    m_target->Reboot();
    m_target->ReadAgain();
    ASSERT_TRUE(WaitForStatus("就绪"));
    ASSERT_TRUE(WaitForConnectEnd());
    EXPECT_TRUE(Enabled(IDC_BUTTON_PROGRAM));
    // The new connect sent the whole upload again.
    const std::vector<BYTE> received = m_target->Received();
    ASSERT_GT(received.size(), std::size_t(MaxBoot2Blocks * Boot2BlockSize));
    EXPECT_EQ(received[0], MaxBoot2Blocks);
}

TEST_F(StalledUpload, ClosingTheWindowEndsWithinTwoSeconds) {
    CLoaderDlg& dlg = StartStalled();
    const auto start = std::chrono::steady_clock::now();
    dlg.close();
    EXPECT_FALSE(dlg.isVisible());
    m_dlg.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(m_target->StoppedReading());
}

class Closing : public DeviceFixture {};

TEST_F(Closing, WhileTheConnectWaitsForThePromptStopsItAndWaits) {
    CLoaderDlg& dlg = StartOnDevice(Silent());
    ASSERT_TRUE(WaitForStatus("等待从机连接"));
    dlg.close();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), IDCANCEL);
    EXPECT_FALSE(dlg.m_link.m_bBusy);
    // Nothing starts a worker on a dialog that has ended.
    static_cast<QPushButton*>(Item(IDC_BUTTON_RESET))->click();
    EXPECT_FALSE(dlg.m_link.m_bBusy);
    m_dlg.reset();
}

// The loader's upload over a line whose writes take their time: 40 blocks at
// this rate take 10.7 s, one block 267 ms.
TEST_F(Closing, DuringTheLoaderUploadEndsItAtTheNextBlock) {
    constexpr DWORD LineBaud = 9600;
    constexpr int Blocks = 40;
    for (bool resetWaiting : {false, true}) {
        SCOPED_TRACE(resetWaiting ? "while 复 位 waits for the connect" : "during the upload");
        SetUp();
        WriteFile("cmd/alpha/boot2.bin", QByteArray(Blocks * Boot2BlockSize, '\x42'));
        CLoaderDlg& dlg = StartOnDevice({}, std::make_unique<SlowLinePort>(LineBaud));
        ASSERT_TRUE(WaitFor([&] { return m_target->Received().size() > 1 + 2 * Boot2BlockSize; }));
        if (resetWaiting) {
            Click(IDC_BUTTON_RESET);
            ASSERT_FALSE(Enabled(IDC_BUTTON_RESET));
        }

        const auto start = std::chrono::steady_clock::now();
        dlg.close();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_FALSE(dlg.isVisible());
        // The upload did not run to its end, and no further connect was started.
        EXPECT_LT(m_target->Received().size(), std::size_t(1 + Blocks * Boot2BlockSize));
        EXPECT_EQ(static_cast<SlowLinePort*>(m_port)->Opened().size(), 1u);
    }
}

} // namespace
