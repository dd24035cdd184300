#include "app/dialog_fixture.h"

#include <QPushButton>

namespace {

// Regions of the fixture's models: "boot" at 0 (0x1000 bytes), "app" at
// 0x10000 (0x20000 bytes).
constexpr int AppRegion = 1;

class TransferStart : public DeviceFixture {
protected:
    void Click(int button) { static_cast<QPushButton*>(Item(button))->click(); }
};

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
             WriteFile("short.bin", QByteArray(0xFFFF, '\x11'));
             m_dlg->m_strImagePath = m_dir.filePath("short.bin");
             Combo(IDC_COMBO_REGION)->setCurrentIndex(AppRegion);
         },
         "地址配置错误!"},
        {"no bin folder", IDC_BUTTON_READ, [&] { QDir(m_dir.filePath("bin")).removeRecursively(); },
         "不能打开文件 " + flashBin},
        {"region beyond the reloaded table, program", IDC_BUTTON_PROGRAM,
         [&] {
             WriteFile("cmd/alpha/config.ini", "1\nboot, 0, 1000\n");
             Combo(IDC_COMBO_REGION)->setCurrentIndex(AppRegion);
         },
         "地址配置错误!"},
        {"region beyond the reloaded table, read", IDC_BUTTON_READ,
         [&] {
             WriteFile("cmd/alpha/config.ini", "1\nboot, 0, 1000\n");
             Combo(IDC_COMBO_REGION)->setCurrentIndex(AppRegion);
         },
         "地址配置错误!"},
        {"loader file gone", IDC_BUTTON_READ, [&] { RemoveFile("cmd/alpha/boot2.bin"); },
         "打开Boot2文件出错 .\\cmd\\alpha\\boot2.bin"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        StartReady();
        m_target->ClearLog();
        row.prepare();
        Click(row.button);
        EXPECT_TRUE(WaitForStatus(row.status));
        for (int id : {IDC_BUTTON_PROGRAM, IDC_BUTTON_READ, IDC_BUTTON_RESET, IDC_COMBO_MODEL,
                       IDC_COMBO_PORT, IDC_COMBO_REGION, IDC_CHECK_DTR, IDC_CHECK_RTS}) {
            EXPECT_TRUE(Enabled(id)) << id;
        }
        EXPECT_TRUE(m_target->Received().empty());
    }
}

} // namespace
