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

    static_cast<QPushButton*>(Item(IDC_BUTTON_RESET))->click();
    // The stopped connect sent nothing; the new one is running.
    EXPECT_TRUE(m_statusHistory.isEmpty());
    EXPECT_TRUE(Enabled(IDC_BUTTON_RESET));
    EXPECT_TRUE(dlg.m_link.m_bBusy);
    EXPECT_FALSE(dlg.m_link.m_bAbort);
    ASSERT_TRUE(WaitFor([&] { return m_statusHistory.size() >= 2; }));
    EXPECT_EQ(m_statusHistory, QStringList({"", "等待从机连接"}));
}

// Writes the loader's blocks slowly, so that a Reset comes while they go out.
class SlowUploadPort : public ShortTimeoutPort {
public:
    BOOL Write(const BYTE* bytes, DWORD n) override {
        if (n == Boot2BlockSize) {
            std::this_thread::sleep_for(milliseconds(150));
        }
        return ShortTimeoutPort::Write(bytes, n);
    }
};

TEST_F(Reset, AfterThePromptLetsTheConnectFinishAndThenConnectsAgain) {
    m_target = std::make_unique<SimulatedTarget>();
    setenv("PELMORA_COM1", m_target->SlavePath().c_str(), 1);
    CLoaderDlg& dlg = Start(std::make_unique<SlowUploadPort>());
    ASSERT_TRUE(WaitForStatus("Boot1 运行"));

    static_cast<QPushButton*>(Item(IDC_BUTTON_RESET))->click();
    // Reset's wait let the running connect report its way to the end.
    EXPECT_EQ(m_statusHistory.mid(0, 4),
              QStringList({"等待从机连接", "Boot1 运行", "Boot2 运行", "就绪"}));
    EXPECT_TRUE(dlg.m_link.m_bBusy);
    EXPECT_FALSE(dlg.m_link.m_bAbort);
    ASSERT_TRUE(WaitForConnectEnd());
    EXPECT_EQ(Text(IDC_EDIT_STATUS), "就绪");
    EXPECT_EQ(m_statusHistory.count("就绪"), 2);
}

TEST_F(Reset, AfterReadyGivesUpTheLinkAndReopensThePort) {
    StartReady();
    m_target->ClearLog();
    static_cast<QPushButton*>(Item(IDC_BUTTON_RESET))->click();
    ASSERT_TRUE(WaitFor([&] { return !Enabled(IDC_BUTTON_PROGRAM); }));
    // The device, still in its second stage, is powered up again.
    m_target->Reboot();
    ASSERT_TRUE(WaitForConnectEnd());
    EXPECT_EQ(Text(IDC_EDIT_STATUS), "就绪");
    EXPECT_TRUE(Enabled(IDC_BUTTON_PROGRAM));
    EXPECT_EQ(m_target->ReceivedRates().front(), 38400u);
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
    static_cast<QPushButton*>(Item(IDC_BUTTON_RESET))->click();
    // Reset did not wait for the device: it still reads nothing.
    EXPECT_TRUE(m_target->StoppedReading());
    EXPECT_EQ(m_countingPort->failedWrites, 1);
    EXPECT_TRUE(m_statusHistory.contains("通信错误"));
    EXPECT_TRUE(Enabled(IDC_BUTTON_RESET));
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
    EXPECT_EQ(m_countingPort->failedWrites, 1);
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

} // namespace
