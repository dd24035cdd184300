#pragma once

#include "app/loader_dlg.h"
#include "app/test_ports.h"
#include "resources/resource.h"
#include "simulator/short_timeout_port.h"
#include "simulator/simulated_target.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

// Lets failures show texts as texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* os) {
    *os << texts.join(" | ").toStdString();
}

// A working folder with the loader's files, and the main dialog started in it.
// The default files: three models, the second ("beta") selected on COM3,
// with two regions.
class DialogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A table's next row: the last row's dialog and its workers end first.
        m_dlg.reset();
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
        g_modelNames.fill({});
        WriteFile("cmd/root.bin", QByteArray("\x01\x02", 2));
        WriteFile("cmd/item.ini", "测试标题\r\n3\r\nalpha\r\nbeta\r\ngamma\r\n");
        for (const char* model : {"alpha", "beta", "gamma"}) {
            const QString folder = QStringLiteral("cmd/%1/").arg(model);
            WriteFile(folder + "config.ini", "2\r\nboot, 0, 1000\r\napp, 0x10000, 0x20000\r\n");
            WriteFile(folder + "boot2.bin", QByteArray(300, '\x42'));
        }
        WriteFile("cmd/beta/vmq.bin", QByteArray(34, '\x56'));
        QDir(m_dir.path()).mkpath("bin");
    }

    void WriteFile(const QString& relative, const QByteArray& bytes) {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    void RemoveFile(const QString& relative) { QFile::remove(m_dir.filePath(relative)); }
    QByteArray ReadFile(const QString& relative) const {
        QFile file(m_dir.filePath(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void TearDown() override { m_dlg.reset(); }

    // The dialog on a port with no device behind it, unless one is given; the
    // link's pauses are skipped. Every later text of the status line is kept.
    template <typename Dialog = CLoaderDlg>
    Dialog& Start(std::unique_ptr<CSerialPort> port = std::make_unique<NoDevicePort>()) {
        m_port = port.get();
        m_dlg.reset();
        auto dialog = std::make_unique<Dialog>(nullptr, std::move(port), [](DWORD) {});
        Dialog& started = *dialog;
        m_dlg = std::move(dialog);
        started.Create();
        m_statusHistory.clear();
        QObject::connect(static_cast<QLineEdit*>(Item(IDC_EDIT_STATUS)), &QLineEdit::textChanged,
                         [this](const QString& text) { m_statusHistory << text; });
        return started;
    }

    // Handles events until done() holds; false if it does not within the bound.
    static bool WaitFor(const std::function<bool()>& done) {
        // Far above what any wait here takes; only a fault reaches it.
        constexpr int BoundMilliseconds = 20000;
        return QTest::qWaitFor(done, BoundMilliseconds);
    }
    bool WaitForStatus(const QString& text) {
        return WaitFor([&] { return Text(IDC_EDIT_STATUS) == text; });
    }
    void Click(int button) { static_cast<QPushButton*>(Item(button))->click(); }
    // Until a program or read worker has given "复 位" back, the last thing it does.
    bool WaitForUnlock() {
        return WaitFor([&] { return Enabled(IDC_BUTTON_RESET); });
    }
    // Until the running connect, if any, has ended.
    bool WaitForConnectEnd() {
        return WaitFor([&] { return !m_dlg->m_link.m_bBusy; });
    }
    NoDevicePort& NoDevice() const { return *static_cast<NoDevicePort*>(m_port); }

    QWidget* Item(int id) const { return m_dlg->GetDlgItem(id)->GetSafeHwnd(); }
    QString Text(int id) const { return m_dlg->GetDlgItem(id)->GetWindowText(); }
    bool Enabled(int id) const { return Item(id)->isEnabled(); }
    bool Checked(int id) const { return static_cast<QAbstractButton*>(Item(id))->isChecked(); }
    QComboBox* Combo(int id) const { return static_cast<QComboBox*>(Item(id)); }
    QStringList Entries(int id) const {
        QStringList entries;
        for (int i = 0; i < Combo(id)->count(); ++i) {
            entries << Combo(id)->itemText(i);
        }
        return entries;
    }
    int Progress() const { return static_cast<QProgressBar*>(Item(IDC_PROGRESS))->value(); }

    QTemporaryDir m_dir;
    std::unique_ptr<CLoaderDlg> m_dlg;
    CSerialPort* m_port = nullptr; // owned by the dialog's link
    QStringList m_statusHistory;
};

// A real port whose writes take their time, so that a click comes while the
// loader's blocks go out: at SlowLineBaud a block takes 133 ms.
using SlowLinePort = PacedWrites<OpenRecording<ShortTimeoutPort>>;
inline constexpr DWORD SlowLineBaud = 19200;

// The same with the simulated device on COM1, the first model selected and the
// link's read time-outs shortened.
class DeviceFixture : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        WriteFile("cmd/root.bin", QByteArray(2, '\0'));
    }
    void TearDown() override {
        m_dlg.reset();
        m_target.reset();
    }

    CLoaderDlg&
    StartOnDevice(SimulatedTarget::Options options = {},
                  std::unique_ptr<CSerialPort> port = std::make_unique<ShortTimeoutPort>()) {
        m_target = std::make_unique<SimulatedTarget>(options);
        setenv("PELMORA_COM1", m_target->SlavePath().c_str(), 1);
        return Start(std::move(port));
    }
    CLoaderDlg& StartReady(SimulatedTarget::Options options = {}) {
        CLoaderDlg& dlg = StartOnDevice(options);
        EXPECT_TRUE(WaitForStatus("就绪"));
        EXPECT_TRUE(WaitForConnectEnd());
        return dlg;
    }
    static SimulatedTarget::Options Silent() {
        SimulatedTarget::Options options;
        options.device.prompting = false;
        return options;
    }

    std::unique_ptr<SimulatedTarget> m_target;
};
