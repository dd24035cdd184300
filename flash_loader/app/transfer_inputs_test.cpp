#include "app/dialog_fixture.h"

#include <QPushButton>

#include <algorithm>

namespace {

// A real port that records the name of every open, and whose writes fail
// when asked to, as a port unplugged does.
class RecordingPort : public OpenRecording<ShortTimeoutPort> {
public:
    BOOL Write(const BYTE* bytes, DWORD n) override {
        return failWrites ? FALSE : OpenRecording<ShortTimeoutPort>::Write(bytes, n);
    }
    std::atomic<bool> failWrites{false};
};

// The device answers on COM1 and COM9. The first model, "alpha", has one region
// at 0x1000 and a loader of two blocks; the last, "gamma", one region at 0x3000
// and a loader of one block.
class TransferInputs : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        WriteFile("cmd/alpha/config.ini", "2\nr, 1000, 800\ns, 2000, 800\n");
        WriteFile("cmd/gamma/config.ini", "1\ng, 3000, 800\n");
        WriteFile("cmd/gamma/boot2.bin", QByteArray(200, '\x47'));
    }

    RecordingPort& StartReadyOnRecordingPort() {
        m_target = std::make_unique<SimulatedTarget>();
        setenv("PELMORA_COM1", m_target->SlavePath().c_str(), 1);
        setenv("PELMORA_COM9", m_target->SlavePath().c_str(), 1);
        auto port = std::make_unique<RecordingPort>();
        RecordingPort& recording = *port;
        Start(std::move(port));
        EXPECT_TRUE(WaitForStatus("就绪"));
        EXPECT_TRUE(WaitForConnectEnd());
        return recording;
    }

    // An image of 0x3000 bytes in which byte k is k * seed, never 0xFF in a row.
    QByteArray Image(const QString& name, int seed) {
        QByteArray image(0x3000, '\0');
        for (int k = 0; k < image.size(); ++k) {
            image[k] = char((k * seed + k / 251) % 255);
        }
        WriteFile(name, image);
        return image;
    }
    QByteArray Flash(DWORD address, DWORD length) const {
        const std::vector<BYTE> bytes = m_target->ReadFlash(address, length);
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }
    // Addresses of the commands with this letter that the device took.
    std::vector<DWORD> AddressesOf(char letter) const {
        std::vector<DWORD> addresses;
        for (const TargetDevice::Command& command : m_target->Commands()) {
            if (command.letter == letter) {
                addresses.push_back(command.address);
            }
        }
        return addresses;
    }
};

// Clicks at the moment of the press find the controls already locked: the
// transfer ends at its own result, and nothing connects again.
TEST_F(TransferInputs, AChoiceOrResetAtThePressIsNotTaken) {
    struct Row {
        const char* what;
        std::function<void()> act;
        bool portFails;
    };
    const std::function<void()> chooseModel = [&] {
        QTest::keyClick(Combo(IDC_COMBO_MODEL), Qt::Key_End);
    };
    const std::function<void()> choosePort = [&] {
        QTest::keyClick(Combo(IDC_COMBO_PORT), Qt::Key_End);
    };
    const std::function<void()> reset = [&] { Click(IDC_BUTTON_RESET); };
    const Row rows[] = {
        {"model chosen, transfer done", chooseModel, false},
        {"port chosen, transfer done", choosePort, false},
        {"复 位 clicked, transfer done", reset, false},
        {"model chosen, transfer failed", chooseModel, true},
        {"port chosen, transfer failed", choosePort, true},
        {"复 位 clicked, transfer failed", reset, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        RecordingPort& port = StartReadyOnRecordingPort();
        Image("image.bin", 7);
        m_dlg->m_strImagePath = m_dir.filePath("image.bin");
        port.failWrites = row.portFails;

        Click(IDC_BUTTON_PROGRAM);
        row.act();
        ASSERT_TRUE(WaitForUnlock());
        EXPECT_EQ(m_statusHistory.last(), row.portFails ? "通信错误" : "烧写成功");
        EXPECT_FALSE(m_dlg->m_link.m_bBusy);
        EXPECT_EQ(port.Opened(), std::vector<std::string>{"COM1"});
        EXPECT_EQ(ReadFile("cmd/root.bin"), QByteArray(2, '\0'));
        EXPECT_EQ(Combo(IDC_COMBO_MODEL)->currentIndex(), 0);
        EXPECT_EQ(Combo(IDC_COMBO_PORT)->currentIndex(), 0);
        for (int id : {IDC_BUTTON_RESET, IDC_COMBO_MODEL, IDC_COMBO_PORT, IDC_COMBO_REGION,
                       IDC_CHECK_DTR, IDC_CHECK_RTS}) {
            EXPECT_TRUE(Enabled(id)) << id;
        }
        EXPECT_EQ(Enabled(IDC_BUTTON_PROGRAM), !row.portFails);
        EXPECT_EQ(Enabled(IDC_BUTTON_READ), !row.portFails);
    }
}

TEST_F(TransferInputs, TheImageIsTheOneStoredAtThePress) {
    StartReadyOnRecordingPort();
    const QByteArray first = Image("first.bin", 7);
    const QByteArray second = Image("second.bin", 11);
    m_dlg->m_strImagePath = m_dir.filePath("first.bin");

    Click(IDC_BUTTON_PROGRAM);
    // "打 开" stays enabled while the transfer runs and may store another path.
    EXPECT_TRUE(Enabled(IDC_BUTTON_OPEN));
    m_dlg->m_strImagePath = m_dir.filePath("second.bin");
    ASSERT_TRUE(WaitForStatus("烧写成功"));
    ASSERT_TRUE(WaitForUnlock());
    EXPECT_EQ(AddressesOf('B'), std::vector<DWORD>{0x1000});
    EXPECT_EQ(Flash(0x1000, 0x800), first.mid(0x1000, 0x800));

    // The next press takes it, with the region chosen since.
    QTest::keyClick(Combo(IDC_COMBO_REGION), Qt::Key_Down);
    m_target->ClearLog();
    m_statusHistory.clear();
    Click(IDC_BUTTON_PROGRAM);
    ASSERT_TRUE(WaitFor([&] { return m_statusHistory.contains("烧写成功"); }));
    ASSERT_TRUE(WaitForUnlock());
    EXPECT_EQ(AddressesOf('B'), std::vector<DWORD>{0x2000});
    EXPECT_EQ(Flash(0x2000, 0x800), second.mid(0x2000, 0x800));
}

// The link and the region list still belong to the model chosen before.
TEST_F(TransferInputs, AfterAChoiceThatCouldNotBeSavedATransferKeepsToTheLinksModel) {
    StartReadyOnRecordingPort();
    const QByteArray image = Image("image.bin", 7);
    m_dlg->m_strImagePath = m_dir.filePath("image.bin");
    RemoveFile("cmd/root.bin");
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("cmd/root.bin"));
    QTest::keyClick(Combo(IDC_COMBO_MODEL), Qt::Key_End);
    ASSERT_EQ(Text(IDC_EDIT_STATUS), "打开选择文件出错 .\\cmd\\root.bin");
    ASSERT_EQ(m_dlg->m_nModelSel, 2);

    m_target->ClearLog();
    Click(IDC_BUTTON_PROGRAM);
    ASSERT_TRUE(WaitForStatus("烧写成功"));
    EXPECT_EQ(AddressesOf('B'), std::vector<DWORD>{0x1000});
    EXPECT_EQ(Flash(0x1000, 0x800), image.mid(0x1000, 0x800));
}

} // namespace
