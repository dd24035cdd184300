#include "app/loader_dlg.h"

#include "resources/resource.h"
#include "resources/resources.h"
#include "window/ui_thread.h"

#include <filesystem>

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
        ShowSelectionFileError();
        return FALSE;
    }
    if (!LoadModelList()) {
        SetStatusText("打开配置文件出错 .\\cmd\\item.ini");
        return FALSE;
    }
    ClampSelection();
    SetWindowText(TitleText());
    if (!LoadRegionTable(m_nModelSel)) {
        SetStatusText(ModelFileText(m_nModelSel, "打开配置文件出错", "config.ini"));
        return FALSE;
    }

    for (DWORD k = 0; k < m_nModelCount; ++k) {
        m_cbModel.AddString(ModelNameText(k));
    }
    m_cbModel.SetCurSel(m_nModelSel);
    for (const std::string& portName : g_portNames) {
        m_cbPort.AddString(QString::fromStdString(portName));
    }
    m_cbPort.SetCurSel(m_nPortSel);
    for (DWORD k = 0; k < m_nRegionCount; ++k) {
        m_cbRegion.AddString(RegionNameText(k));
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
// on is never dropped (the last connect's end cleared the one before). "烧 写"
// and "读 取" go dark with it.
void CLoaderDlg::StartConnect() {
    if (m_bClosing) {
        return;
    }
    m_link.m_bBusy = TRUE;
    m_nLinkModel = m_nModelSel;
    if (!BeginWorker(ConnectThreadProc, MakeJob(m_nModelSel))) {
        m_link.m_bBusy = FALSE;
        return;
    }
    DisableControl(IDC_BUTTON_PROGRAM);
    DisableControl(IDC_BUTTON_READ);
}

UINT ConnectThreadProc(LPVOID pParam) {
    const std::unique_ptr<WorkerJob> job(static_cast<WorkerJob*>(pParam));
    job->pDlg->DoConnect(*job);
    return 0;
}

BOOL CLoaderDlg::DoConnect(const WorkerJob& job) {
    if (!LoadTargetFiles(job.nModel)) {
        EndConnect(FALSE);
        return FALSE;
    }
    SetStatus(QString());
    EndConnect(m_link.Connect(g_portNames[job.nPort], m_boot2Image.data(), m_nBoot2Blocks,
                              m_preamble.data(), m_nPreambleLen));
    return TRUE;
}

// One step on the dialog's thread: the connect gives the link back, and "烧 写"
// and "读 取" light up with it, so that a press the moment they do is taken.
// After this the worker no longer touches the port or the flags.
//
// A selection that could not be saved meanwhile is shown again over "就绪" or
// over a line that the connect left empty (a port that cannot be opened); a
// failure's own text stays.
void CLoaderDlg::EndConnect(BOOL bLinkUp) {
    CallOnThreadOf(this, [&] {
        m_link.m_bBusy = FALSE;
        m_link.m_bAbort = FALSE;
        if (m_bConnectAgain) {
            m_bConnectAgain = false;
            GetDlgItem(IDC_BUTTON_RESET)->EnableWindow(TRUE);
            RefillRegionList();
            StartConnect();
            return;
        }
        if (bLinkUp) {
            GetDlgItem(IDC_BUTTON_PROGRAM)->EnableWindow(TRUE);
            GetDlgItem(IDC_BUTTON_READ)->EnableWindow(TRUE);
        }
        if (m_bSelectionUnsaved) {
            m_bSelectionUnsaved = false;
            if (bLinkUp || GetDlgItem(IDC_EDIT_STATUS)->GetWindowText().isEmpty()) {
                ShowSelectionFileError();
            }
        }
    });
}

void CLoaderDlg::OnButtonReset() {
    UpdateData(FALSE);
    Reconnect();
}

// Starts a new connect. A running one is asked to stop, which it does at the
// prompt wait, or else first runs to its end; its end starts the new one
// (EndConnect). Nothing waits for it here, so the dialog stays open to the
// user meanwhile, to closing too.
void CLoaderDlg::Reconnect() {
    if (!m_bStarted) {
        if (LoadStartFiles()) {
            StartConnect();
        }
        return;
    }
    if (m_link.m_bBusy) {
        DisableControl(IDC_BUTTON_RESET);
        m_link.m_bAbort = TRUE;
        m_bConnectAgain = true;
        return;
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
        m_cbRegion.AddString(RegionNameText(k));
    }
    m_cbRegion.SetCurSel(m_nRegionInit);
    m_nRegionListModel = m_nModelSel;
}
