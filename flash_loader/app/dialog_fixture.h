#pragma once

#include "app/loader_dlg.h"
#include "resources/resource.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A working folder with the loader's files, and the main dialog started in it.
// The default files: three models, the second ("beta") selected on COM3,
// with two regions.
class DialogFixture : public ::testing::Test {
protected:
    void SetUp() override {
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

    template <typename Dialog = CLoaderDlg, typename... Args> Dialog& Start(Args&&... args) {
        auto dialog = std::make_unique<Dialog>(nullptr, std::forward<Args>(args)...);
        Dialog& started = *dialog;
        m_dlg = std::move(dialog);
        started.Create();
        return started;
    }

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
};
