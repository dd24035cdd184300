#include "app/dialog_fixture.h"

#include <QPushButton>

#include <algorithm>

namespace {

// A real port that records the name of every open.
using RecordingPort = OpenRecording<ShortTimeoutPort>;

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
    // The bytes that the device received while the host's line ran at this rate.
    std::vector<BYTE> ReceivedAt(DWORD rate) const {
        const std::vector<BYTE> bytes = m_target->Received();
        const std::vector<DWORD> rates = m_target->ReceivedRates();
        std::vector<BYTE> at;
        for (std::size_t i = 0; i < bytes.size() && i < rates.size(); ++i) {
            if (rates[i] == rate) {
                at.push_back(bytes[i]);
            }
        }
        return at;
    }
    void Click(int button) { static_cast<QPushButton*>(Item(button))->click(); }
};

// In each case the worker cannot lock the controls before the dialog's thread
// handles its calls, so the choice comes between the press and the lock.
TEST_F(TransferInputs, AChoiceOrResetRightAfterAPressIsCarriedOutOnceTheTransferHasEnded) {
    struct Row {
        const char* what;
        std::function<void()> act;
        std::string port;
        QStringList regions;
        QByteArray rootBin;
        BYTE loaderBlocks;
        BYTE loaderByte;
    };
    const Row rows[] = {
        {"model chosen", [&] { QTest::keyClick(Combo(IDC_COMBO_MODEL), Qt::Key_End); }, "COM1",
         QStringList({"g"}), QByteArray("\x02\x00", 2), 1, 0x47},
        {"port chosen", [&] { QTest::keyClick(Combo(IDC_COMBO_PORT), Qt::Key_End); }, "COM9",
         QStringList({"r", "s"}), QByteArray("\x00\x08", 2), 2, 0x42},
        {"复 位 clicked", [&] { Click(IDC_BUTTON_RESET); }, "COM1", QStringList({"r", "s"}),
         QByteArray("\x00\x00", 2), 2, 0x42},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        RecordingPort& port = StartReadyOnRecordingPort();
        const QByteArray image = Image("image.bin", 7);
        m_dlg->m_strImagePath = m_dir.filePath("image.bin");
        m_target->ClearLog();

        Click(IDC_BUTTON_PROGRAM);
        row.act();
        EXPECT_EQ(ReadFile("cmd/root.bin"), row.rootBin);
        ASSERT_TRUE(WaitFor([&] { return m_statusHistory.count("就绪") == 2; }));
        ASSERT_TRUE(WaitForConnectEnd());

        // The transfer ran to its end on the first model's region table, then
        // the link came up again as chosen.
        const QStringList history = m_statusHistory.mid(m_statusHistory.indexOf("烧写成功"));
        EXPECT_EQ(history, QStringList({"烧写成功", "", "等待从机连接", "Boot1 运行", "Boot2 运行",
                                        "就绪"}));
        EXPECT_EQ(AddressesOf('B'), std::vector<DWORD>{0x1000});
        EXPECT_EQ(Flash(0x1000, 0x800), image.mid(0x1000, 0x800));
        EXPECT_EQ(port.Opened(), std::vector<std::string>({"COM1", row.port}));
        EXPECT_EQ(Entries(IDC_COMBO_REGION), row.regions);
        EXPECT_TRUE(Enabled(IDC_BUTTON_PROGRAM));
        // The device, back at the start rate, took that model's loader.
        const std::vector<BYTE> handshake = ReceivedAt(TargetDevice::BootBaud);
        ASSERT_GE(handshake.size(), 2u);
        EXPECT_EQ(handshake[0], row.loaderBlocks);
        EXPECT_EQ(handshake[1], row.loaderByte);
    }
}

TEST_F(TransferInputs, RegionAndImageAreTheOnesChosenAtThePress) {
    StartReadyOnRecordingPort();
    const QByteArray first = Image("first.bin", 7);
    const QByteArray second = Image("second.bin", 11);
    m_dlg->m_strImagePath = m_dir.filePath("first.bin");

    Click(IDC_BUTTON_PROGRAM);
    // A click on "DTR" takes the typed path along.
    static_cast<QLineEdit*>(Item(IDC_EDIT_PATH))->setText(m_dir.filePath("second.bin"));
    static_cast<QAbstractButton*>(Item(IDC_CHECK_DTR))->click();
    QTest::keyClick(Combo(IDC_COMBO_REGION), Qt::Key_Down);
    ASSERT_TRUE(WaitForStatus("烧写成功"));
    ASSERT_TRUE(WaitForUnlock());
    EXPECT_EQ(AddressesOf('B'), std::vector<DWORD>{0x1000});
    EXPECT_EQ(Flash(0x1000, 0x800), first.mid(0x1000, 0x800));

    // The next press takes them.
    ASSERT_EQ(m_dlg->m_strImagePath, m_dir.filePath("second.bin"));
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
