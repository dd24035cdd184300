#include "app/loader_dlg.h"

#include "resources/resource.h"
#include "resources/resources.h"

#include <filesystem>

namespace {

// How often Reset looks whether the stopped connect has ended.
constexpr int ResetPollMilliseconds = 100;

} // namespace

BOOL CLoaderDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
        const QString strAboutMenu = LoadString(IDS_ABOUTBOX);
        if (!strAboutMenu.isEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
        }
    }
    setWindowIcon(m_hIcon);

    // The whole path, however long: every file is reached through it.
    std::error_code error;
    m_strBaseDir = std::filesystem::current_path(error).string();

    if (!LoadStartFiles()) {
        return FALSE;
    }
    StartConnect();
    return TRUE;
}

// Reads the selection, the model list and the selected model's regions, fills
// the three lists and attaches the link; the status line names a file that
// cannot be read.
BOOL CLoaderDlg::LoadStartFiles() {
    m_nModelSel = 0;
    m_nPortSel = 0;
    m_nRegionInit = 0;
    if (!LoadSelection()) {
        SetStatusText("打开选择文件出错 .\\cmd\\root.bin");
        return FALSE;
    }
    if (!LoadModelList()) {
        SetStatusText("打开配置文件出错 .\\cmd\\item.ini");
        return FALSE;
    }
    ClampSelection();
    SetWindowText(FromFileText(m_strTitle));
    if (!LoadRegionTable(m_nModelSel)) {
        SetStatusText(ModelFileText(m_nModelSel, "打开配置文件出错", "config.ini"));
        return FALSE;
    }

    for (DWORD k = 0; k < m_nModelCount; ++k) {
        m_cbModel.AddString(FromFileText(g_modelNames[k]));
    }
    m_cbModel.SetCurSel(m_nModelSel);
    for (const std::string& portName : g_portNames) {
        m_cbPort.AddString(QString::fromStdString(portName));
    }
    m_cbPort.SetCurSel(m_nPortSel);
    for (DWORD k = 0; k < m_nRegionCount; ++k) {
        m_cbRegion.AddString(FromFileText(m_regionName[k]));
    }
    m_cbRegion.SetCurSel(m_nRegionInit);
    m_nRegionListModel = m_nModelSel;

    m_link.Attach(this);
    m_bStarted = true;
    return TRUE;
}

std::unique_ptr<WorkerJob> CLoaderDlg::MakeJob(BYTE nModel) {
    return std::make_unique<WorkerJob>(
        WorkerJob{this, nModel, m_nPortSel, m_cbRegion.GetCurSel(), m_strImagePath});
}

// The thread takes the job over once it runs.
BOOL CLoaderDlg::BeginWorker(AFX_THREADPROC proc, std::unique_ptr<WorkerJob> job) {
    if (!m_workers.Begin(proc, job.get())) {
        return FALSE;
    }
    job.release();
    return TRUE;
}

// The connect counts as running from here, before its thread starts: a Reset
// while it loads its files finds it running, and a stop request made from now
// on is never dropped.
void CLoaderDlg::StartConnect() {
    if (m_bClosing) {
        return;
    }
    m_link.m_bAbort = FALSE;
    m_link.m_bBusy = TRUE;
    m_nLinkModel = m_nModelSel;
    if (!BeginWorker(ConnectThreadProc, MakeJob(m_nModelSel))) {
        m_link.m_bBusy = FALSE;
    }
}

UINT ConnectThreadProc(LPVOID pParam) {
    const std::unique_ptr<WorkerJob> job(static_cast<WorkerJob*>(pParam));
    job->pDlg->DoConnect(*job);
    return 0;
}

BOOL CLoaderDlg::DoConnect(const WorkerJob& job) {
    GetDlgItem(IDC_BUTTON_PROGRAM)->EnableWindow(FALSE);
    GetDlgItem(IDC_BUTTON_READ)->EnableWindow(FALSE);
    if (!LoadTargetFiles(job.nModel)) {
        EndConnect();
        return FALSE;
    }
    SetStatus(QString());
    if (m_link.Connect(g_portNames[job.nPort], m_boot2Image.data(), m_nBoot2Blocks,
                       m_preamble.data(), m_nPreambleLen)) {
        GetDlgItem(IDC_BUTTON_PROGRAM)->EnableWindow(TRUE);
        GetDlgItem(IDC_BUTTON_READ)->EnableWindow(TRUE);
    }
    EndConnect();
    return TRUE;
}

// The busy flag goes last: once Reset sees it cleared, the connect no longer
// touches the port or the flags.
void CLoaderDlg::EndConnect() {
    m_link.m_bAbort = FALSE;
    m_link.m_bBusy = FALSE;
}

void CLoaderDlg::OnButtonReset() {
    UpdateData(FALSE);
    Reconnect();
}

// Stops or waits out a running connect and starts a new one. A transfer keeps
// the link to its end; EndTransfer reconnects then.
void CLoaderDlg::Reconnect() {
    if (m_bTransferRunning) {
        m_bReconnectPending = true;
        return;
    }
    if (!m_bStarted) {
        if (LoadStartFiles()) {
            StartConnect();
        }
        return;
    }
    if (m_link.m_bBusy) {
        GetDlgItem(IDC_BUTTON_RESET)->EnableWindow(FALSE);
        m_link.m_bAbort = TRUE;
        // The connect's reports and control changes go through meanwhile. The
        // wait ends on the busy flag, so a request that the connect cleared
        // just as it ended cannot hold it up.
        WaitHandlingCalls([this] { return !m_link.m_bBusy; }, ResetPollMilliseconds);
        m_link.m_bAbort = FALSE;
        GetDlgItem(IDC_BUTTON_RESET)->EnableWindow(TRUE);
    }
    RefillRegionList();
    StartConnect();
}

// After a change of model the region list shows the new model's regions.
void CLoaderDlg::RefillRegionList() {
    if (m_nRegionListModel == m_nModelSel) {
        return;
    }
    m_cbRegion.ResetContent();
    m_nRegionListModel = -1;
    if (!LoadRegionTable(m_nModelSel)) {
        return; // the connect names the file
    }
    for (DWORD k = 0; k < m_nRegionCount; ++k) {
        m_cbRegion.AddString(FromFileText(m_regionName[k]));
    }
    m_cbRegion.SetCurSel(m_nRegionInit);
    m_nRegionListModel = m_nModelSel;
}
