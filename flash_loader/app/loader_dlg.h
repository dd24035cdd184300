#pragma once

#include "config/loader_state.h"
#include "protocol/flash_protocol.h"
#include "window/cwnd.h"
#include "window/dialog.h"
#include "window/worker_threads.h"

#include <QIcon>
#include <QString>

#include <memory>
#include <vector>

class CLoaderDlg;

// What a worker works with, taken on the dialog's thread as it is started: the
// user may change the dialog's own members while the worker runs.
struct WorkerJob {
    CLoaderDlg* pDlg;
    BYTE nModel;          // whose files the worker loads
    BYTE nPort;           // the port a connect opens
    int nRegion;          // the region list's selection, for a program or read
    QString strImagePath; // the image that a program opens
};

// Each takes over the WorkerJob it is given.
UINT ConnectThreadProc(LPVOID pParam);
UINT ProgramThreadProc(LPVOID pParam);
UINT ReadThreadProc(LPVOID pParam);

// The loader's main window. The loader's state, its files and the link are
// the CLoaderState base; the window adds the controls, the user's choices and
// the workers that connect, program and read.
//
// One worker uses the link at a time, and the controls say which: "烧 写" and
// "读 取" are enabled only while no worker holds the link. A connect holds it
// (m_link.m_bBusy) from the moment it is started on the dialog's thread; a
// program or read from the press, which locks the controls (EnableControls)
// at once. Each worker gives the link back in one step on the dialog's thread,
// together with the controls it enables then.
//
// A worker's tables are the dialog's: the dialog's thread loads them only
// while no worker runs.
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
    BOOL DoConnect(const WorkerJob& job);
    BOOL DoProgram(const WorkerJob& job);
    BOOL DoRead(const WorkerJob& job);
    // Locks or unlocks the buttons, lists and boxes that a transfer keeps from
    // the user; the path field and "打 开" stay. On the dialog's thread.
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
    // Every end of the dialog: the window is hidden, a running worker stopped
    // and waited out.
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

private:
    struct CommandEntry {
        UINT nCode;
        int nID;
        void (CLoaderDlg::*handler)();
    };
    static const CommandEntry s_messageMap[];

    // How a program or read ended: refused before anything was sent, failed
    // once the transfer had begun, or done.
    enum class TransferEnd { Refused, Failed, Done };

    BOOL LoadStartFiles();
    std::unique_ptr<WorkerJob> MakeJob(BYTE nModel);
    BOOL BeginWorker(AFX_THREADPROC proc, std::unique_ptr<WorkerJob> job);
    void StartConnect();
    void EndConnect(BOOL bLinkUp);
    void Reconnect();
    void RefillRegionList();
    void OnSelChange(CComboBox& list, BYTE& nSel);
    void ShowSelectionFileError();
    void BeginTransfer(AFX_THREADPROC proc);
    BOOL LoadSelectedRegion(const WorkerJob& job, DWORD& address, DWORD& length);
    BOOL Refuse(const QString& text);
    BOOL Refuse();
    void EndTransfer(TransferEnd end);
    void SetStatus(const QString& text);
    // Disables a control; the keyboard focus, if it has it, goes to "打 开".
    void DisableControl(int nID);
    void StopWorkers();

    // The start-up loads have succeeded: the lists are filled, the link attached.
    bool m_bStarted = false;
    // Model whose regions the region list shows; -1 when it shows none.
    int m_nRegionListModel = -1;
    // Model whose files the last connect was started with. A transfer goes
    // over that link, so it takes that model's files even when a choice that
    // could not be saved has changed the selection since.
    BYTE m_nLinkModel = 0;
    // A Reset made while a connect ran: the next connect starts once it has ended.
    bool m_bConnectAgain = false;
    // root.bin could not be saved while a connect ran, whose texts covered the
    // message: it is shown again once the connects have ended, unless the last
    // one ends with a failure text of its own.
    bool m_bSelectionUnsaved = false;
    // The controls that were enabled at the press of "烧 写" or "读 取".
    std::vector<int> m_enabledAtPress;
    // The dialog is ending; no worker starts any more.
    bool m_bClosing = false;
    CWorkerThreads m_workers;
};
