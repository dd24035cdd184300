#pragma once

#include "config/loader_state.h"
#include "protocol/flash_protocol.h"
#include "window/cwnd.h"
#include "window/dialog.h"
#include "window/worker_threads.h"

#include <QIcon>
#include <QString>

#include <atomic>
#include <memory>

UINT ConnectThreadProc(LPVOID pParam);
UINT ProgramThreadProc(LPVOID pParam);
UINT ReadThreadProc(LPVOID pParam);

// The loader's main window. The loader's state, its files and the link are
// the CLoaderState base; the window adds the controls, the user's choices and
// the workers that connect, program and read.
//
// One worker uses the link at a time. A connect counts as running
// (m_link.m_bBusy) from the moment it is started on the dialog's thread until
// its worker is done with the port; "烧 写" and "读 取" start nothing while a
// connect or another transfer runs, and Reset starts nothing while a transfer
// runs.
class CLoaderDlg : public CDialog, public CLoaderState, public FlashStatusSink {
public:
    explicit CLoaderDlg(QWidget* pParent = nullptr,
                        std::unique_ptr<CSerialPort> port = std::make_unique<CSerialPort>(),
                        PauseFn pause = {});
    // Stops and waits out a worker that still runs.
    ~CLoaderDlg() override;

    // A report of the link: a percentage (0 to 100) or, above 100, the status
    // code in lParam. Runs on the dialog's thread.
    LRESULT OnFlashStatus(WPARAM wParam, LPARAM lParam);
    // Hands a report over to the dialog's thread and returns once it is shown.
    void SendFlashStatus(WPARAM wParam, LPARAM lParam) override;

    // The workers' sequences, run on their own threads.
    BOOL DoConnect();
    BOOL DoProgram();
    BOOL DoRead();
    void EnableControls(BOOL bEnable);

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
    void OnCommand(UINT nCode, int nID) override;
    void OnSysCommand(UINT nID, LPARAM lParam) override;
    // Draws the icon while the window is minimised.
    void paintEvent(QPaintEvent* event) override;
    // Every end of the dialog: a running worker is stopped and waited out first.
    void done(int nResult) override;

    void OnButtonOpen();
    void OnButtonReset();
    void OnButtonProgram();
    void OnButtonRead();
    void OnSelChangeModel();
    void OnSelChangePort();
    void OnCheckDtr();
    void OnCheckRts();

    void SetStatusText(const std::string& text) override;
    std::string ToDisplayText(const std::string& fileText) const override;

private:
    struct CommandEntry {
        UINT nCode;
        int nID;
        void (CLoaderDlg::*handler)();
    };
    static const CommandEntry s_messageMap[];

    // Text read from item.ini or config.ini, decoded for showing.
    static QString FromFileText(const std::string& bytes);

    BOOL LoadStartFiles();
    void StartConnect();
    void EndConnect();
    void RefillRegionList();
    void OnSelChange(CComboBox& list, BYTE& nSel);
    void BeginTransfer(AFX_THREADPROC proc);
    BOOL LoadSelectedRegion(DWORD& address, DWORD& length);
    void LockControls();
    void UnlockAfterFailure();
    void EndTransfer();
    void SetStatus(const QString& text);
    void StopWorkers();

    // The start-up loads have succeeded: the lists are filled, the link attached.
    bool m_bStarted = false;
    // Model whose regions the region list shows; -1 when it shows none.
    int m_nRegionListModel = -1;
    // A program or read worker runs, from the press until it ends.
    std::atomic<bool> m_bTransferRunning{false};
    // The dialog is ending; no worker starts any more.
    bool m_bClosing = false;
    CWorkerThreads m_workers;
};
