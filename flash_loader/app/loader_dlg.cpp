#include "app/loader_dlg.h"

#include "app/about_dlg.h"
#include "protocol/status_text.h"
#include "resources/resource.h"
#include "resources/resources.h"
#include "window/dialog_units.h"
#include "window/ui_thread.h"

#include <QPainter>

#include <filesystem>

namespace {

// Size of a large icon, as the minimised window draws it.
constexpr QSize LargeIconSize(32, 32);

QString FromFileText(const std::string& bytes) {
    return QString::fromLocal8Bit(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

} // namespace

CLoaderDlg::CLoaderDlg(QWidget* pParent, std::unique_ptr<CSerialPort> port, PauseFn pause)
    : CDialog(g_loaderDialogTemplate, pParent), CLoaderState(std::move(port), std::move(pause)),
      m_hIcon(LoadIcon(IDR_MAINFRAME)) {}

CLoaderDlg::~CLoaderDlg() = default;

void CLoaderDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, IDC_COMBO_REGION, m_cbRegion);
    DDX_Control(pDX, IDC_COMBO_PORT, m_cbPort);
    DDX_Control(pDX, IDC_COMBO_MODEL, m_cbModel);
    DDX_Control(pDX, IDC_PROGRESS, m_progress);
    DDX_Text(pDX, IDC_EDIT_PATH, m_strImagePath);
    DDX_Check(pDX, IDC_CHECK_DTR, m_bDtr);
    DDX_Check(pDX, IDC_CHECK_RTS, m_bRts);
}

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

    std::error_code error;
    m_strBaseDir = std::filesystem::current_path(error).string();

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
    if (!LoadRegionTable()) {
        SetStatusText(ModelFileText("打开配置文件出错", "config.ini"));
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

    m_link.Attach(this);
    return TRUE;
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
    CWnd* status = GetDlgItem(IDC_EDIT_STATUS);
    if (wParam <= 100) {
        status->SetWindowText(QStringLiteral("%1%").arg(wParam));
        m_progress.SetPos(int(wParam));
    } else if (lParam >= 0 && size_t(lParam) < std::size(g_statusText)) {
        // Codes without a text leave the line as it is.
        status->SetWindowText(QString::fromUtf8(g_statusText[lParam]));
    }
    return 0;
}

void CLoaderDlg::SendFlashStatus(WPARAM wParam, LPARAM lParam) {
    CallOnThreadOf(this, [&] { OnFlashStatus(wParam, lParam); });
}

void CLoaderDlg::SetStatusText(const std::string& text) {
    GetDlgItem(IDC_EDIT_STATUS)->SetWindowText(QString::fromUtf8(text));
}

std::string CLoaderDlg::ToDisplayText(const std::string& fileText) const {
    return FromFileText(fileText).toStdString();
}
