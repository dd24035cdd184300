#pragma once

#include "config/loader_state.h"
#include "protocol/flash_protocol.h"
#include "window/cwnd.h"
#include "window/dialog.h"

#include <QIcon>
#include <QString>

#include <memory>

// The loader's main window. The loader's state, its files and the link are
// the CLoaderState base; the window adds the controls and the user's choices.
class CLoaderDlg : public CDialog, public CLoaderState, public FlashStatusSink {
public:
    explicit CLoaderDlg(QWidget* pParent = nullptr,
                        std::unique_ptr<CSerialPort> port = std::make_unique<CSerialPort>(),
                        PauseFn pause = {});
    ~CLoaderDlg() override;

    // A report of the link: a percentage (0 to 100) or, above 100, the status
    // code in lParam. Runs on the dialog's thread.
    LRESULT OnFlashStatus(WPARAM wParam, LPARAM lParam);
    // Hands a report over to the dialog's thread and returns once it is shown.
    void SendFlashStatus(WPARAM wParam, LPARAM lParam) override;

    CComboBox m_cbRegion;
    CComboBox m_cbPort;
    CComboBox m_cbModel;
    CProgressCtrl m_progress;
    QString m_strImagePath;
    BOOL m_bDtr = TRUE;
    BOOL m_bRts = FALSE;
    QIcon m_hIcon;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnSysCommand(UINT nID, LPARAM lParam) override;
    // Draws the icon while the window is minimised.
    void paintEvent(QPaintEvent* event) override;

    void SetStatusText(const std::string& text) override;
    std::string ToDisplayText(const std::string& fileText) const override;
};
