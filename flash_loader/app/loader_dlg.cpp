#include "app/loader_dlg.h"

#include "app/about_dlg.h"
#include "protocol/status_text.h"
#include "resources/resource.h"
#include "resources/resources.h"
#include "window/dialog_units.h"
#include "window/ui_thread.h"

#include <QPainter>

namespace {

// Size of a large icon, as the minimised window draws it.
constexpr QSize LargeIconSize(32, 32);

} // namespace

const CLoaderDlg::CommandEntry CLoaderDlg::s_messageMap[] = {
    {BN_CLICKED, IDC_BUTTON_OPEN, &CLoaderDlg::OnButtonOpen},
    {BN_CLICKED, IDC_BUTTON_RESET, &CLoaderDlg::OnButtonReset},
    {BN_CLICKED, IDC_BUTTON_PROGRAM, &CLoaderDlg::OnButtonProgram},
    {BN_CLICKED, IDC_BUTTON_READ, &CLoaderDlg::OnButtonRead},
    {CBN_SELCHANGE, IDC_COMBO_MODEL, &CLoaderDlg::OnSelChangeModel},
    {CBN_SELCHANGE, IDC_COMBO_PORT, &CLoaderDlg::OnSelChangePort},
    {BN_CLICKED, IDC_CHECK_DTR, &CLoaderDlg::OnCheckDtr},
    {BN_CLICKED, IDC_CHECK_RTS, &CLoaderDlg::OnCheckRts},
};

CLoaderDlg::CLoaderDlg(QWidget* pParent, std::unique_ptr<CSerialPort> port, PauseFn pause)
    : CDialog(g_loaderDialogTemplate, pParent), CLoaderState(std::move(port), std::move(pause)),
      m_hIcon(LoadIcon(IDR_MAINFRAME)) {}

CLoaderDlg::~CLoaderDlg() {
    m_bClosing = true;
    StopWorkers();
}

// The window goes first: a worker may take a read time-out or more to stop.
void CLoaderDlg::done(int nResult) {
    if (m_bClosing) {
        return;
    }
    m_bClosing = true;
    hide();
    StopWorkers();
    CDialog::done(nResult);
}

// The link honours the stop request in the prompt wait, the resynchronisation,
// the command repeats and a write that a device holds up, and the close in the
// loader's upload and the rate switch; any other phase ends within its read
// time-outs.
void CLoaderDlg::StopWorkers() {
    m_link.m_bClose = TRUE;
    m_link.m_bAbort = TRUE;
    m_workers.WaitAll();
}

void CLoaderDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, IDC_COMBO_REGION, m_cbRegion);
    DDX_Control(pDX, IDC_COMBO_PORT, m_cbPort);
    DDX_Control(pDX, IDC_COMBO_MODEL, m_cbModel);
    DDX_Control(pDX, IDC_PROGRESS, m_progress);
    DDX_Text(pDX, IDC_EDIT_PATH, m_strImagePath);
    DDX_Check(pDX, IDC_CHECK_DTR, m_bDtr);
    DDX_Check(pDX, IDC_CHECK_RTS, m_bRts);
}

void CLoaderDlg::OnCommand(UINT nCode, int nID) {
    for (const CommandEntry& entry : s_messageMap) {
        if (entry.nCode == nCode && entry.nID == nID) {
            (this->*entry.handler)();
            return;
        }
    }
    CDialog::OnCommand(nCode, nID);
}

void CLoaderDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

void CLoaderDlg::paintEvent(QPaintEvent* event) {
    if (!IsIconic()) {
        CDialog::paintEvent(event);
        return;
    }
    QPainter dc(this);
    m_hIcon.paint(&dc, QRect(CenteredIconOrigin(rect(), LargeIconSize), LargeIconSize));
}

LRESULT CLoaderDlg::OnFlashStatus(WPARAM wParam, LPARAM lParam) {
    if (wParam <= 100) {
        SetStatus(QStringLiteral("%1%").arg(wParam));
        m_progress.SetPos(int(wParam));
    } else if (lParam >= 0 && lParam < StatusCount) {
        // Codes without a text leave the line as it is.
        SetStatus(QString::fromUtf8(g_statusText[lParam]));
    }
    return 0;
}

void CLoaderDlg::SendFlashStatus(WPARAM wParam, LPARAM lParam) {
    CallOnThreadOf(this, [&] { OnFlashStatus(wParam, lParam); });
}

void CLoaderDlg::SetStatus(const QString& text) {
    GetDlgItem(IDC_EDIT_STATUS)->SetWindowText(text);
}

// Qt passes the focus of a control that goes dark on along the tab order. At
// a transfer's lock, or "复 位" going dark while a connect stops, that is the
// status line, where Enter ends the program and the running worker with it.
// "打 开", which nothing disables, takes it instead.
void CLoaderDlg::DisableControl(int nID) {
    if (focusWidget() == GetDlgItem(nID)->GetSafeHwnd()) {
        GetDlgItem(IDC_BUTTON_OPEN)->GetSafeHwnd()->setFocus();
    }
    GetDlgItem(nID)->EnableWindow(FALSE);
}

void CLoaderDlg::SetStatusText(const std::string& text) {
    SetStatus(QString::fromStdString(text));
}
