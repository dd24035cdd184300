#include "app/loader_dlg.h"

#include "resources/resource.h"
#include "window/ui_thread.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstdlib>

namespace {

// A worker's buffer; null when the memory cannot be had.
struct FreeBuffer {
    void operator()(BYTE* bytes) const { std::free(bytes); }
};
using Buffer = std::unique_ptr<BYTE, FreeBuffer>;

Buffer AllocateBuffer(DWORD length) {
    return Buffer(static_cast<BYTE*>(std::malloc(length > 0 ? length : 1)));
}

const QString CannotOpen = QStringLiteral("不能打开文件 ");

// The controls that a transfer locks and EnableControls switches.
constexpr int TransferLock[] = {IDC_BUTTON_RESET, IDC_BUTTON_PROGRAM, IDC_BUTTON_READ,
                                IDC_COMBO_MODEL,  IDC_COMBO_PORT,     IDC_COMBO_REGION,
                                IDC_CHECK_DTR,    IDC_CHECK_RTS};

// "烧 写" and "读 取" go over the link, which only a connect brings up.
bool NeedsTheLink(int nID) {
    return nID == IDC_BUTTON_PROGRAM || nID == IDC_BUTTON_READ;
}

} // namespace

void CLoaderDlg::OnButtonProgram() {
    BeginTransfer(ProgramThreadProc);
}

void CLoaderDlg::OnButtonRead() {
    BeginTransfer(ReadThreadProc);
}

// The controls are locked at the press, before the worker starts, so that no
// second press and no choice comes before the transfer has ended. The region
// and the image are the ones chosen at the press.
void CLoaderDlg::BeginTransfer(AFX_THREADPROC proc) {
    if (m_bClosing) {
        return;
    }
    std::unique_ptr<WorkerJob> job = MakeJob(m_nLinkModel);
    m_enabledAtPress.clear();
    for (int nID : TransferLock) {
        if (GetDlgItem(nID)->GetSafeHwnd()->isEnabled()) {
            m_enabledAtPress.push_back(nID);
        }
    }
    EnableControls(FALSE);
    if (!BeginWorker(proc, std::move(job))) {
        EndTransfer(TransferEnd::Refused);
    }
}

UINT ProgramThreadProc(LPVOID pParam) {
    const std::unique_ptr<WorkerJob> job(static_cast<WorkerJob*>(pParam));
    job->pDlg->DoProgram(*job);
    return 0;
}

UINT ReadThreadProc(LPVOID pParam) {
    const std::unique_ptr<WorkerJob> job(static_cast<WorkerJob*>(pParam));
    job->pDlg->DoRead(*job);
    return 0;
}

// The image's bytes for the region are read before anything is erased, so a
// file that cannot be read leaves the flash as it was.
BOOL CLoaderDlg::DoProgram(const WorkerJob& job) {
    DWORD address = 0;
    DWORD length = 0;
    if (!LoadSelectedRegion(job, address, length)) {
        return Refuse();
    }
    QFile image(job.strImagePath);
    if (!image.open(QIODevice::ReadOnly)) {
        return Refuse(CannotOpen + job.strImagePath);
    }
    const qint64 imageLength = image.size();
    if (imageLength < qint64(address)) {
        return Refuse(QStringLiteral("地址配置错误!"));
    }
    const auto count = DWORD(std::min<qint64>(imageLength - address, length));
    Buffer data = AllocateBuffer(count);
    if (!data || !image.seek(address) ||
        image.read(reinterpret_cast<char*>(data.get()), count) != qint64(count)) {
        return Refuse(CannotOpen + job.strImagePath);
    }
    image.close();

    if (!m_link.Erase(length, address) || !m_link.Program(data.get(), count, address)) {
        EndTransfer(TransferEnd::Failed);
        return FALSE;
    }
    SetStatus(QStringLiteral("烧写成功"));
    EndTransfer(TransferEnd::Done);
    return TRUE;
}

// The region goes to a new file beside flash.bin, which takes its place only
// once the whole region has arrived and been written: a failed read leaves
// the earlier flash.bin as it was.
BOOL CLoaderDlg::DoRead(const WorkerJob& job) {
    DWORD address = 0;
    DWORD length = 0;
    if (!LoadSelectedRegion(job, address, length)) {
        return Refuse();
    }
    const QString path =
        QFile::decodeName(QByteArray::fromStdString(m_strBaseDir + "/bin/flash.bin"));
    QSaveFile file(path);
    Buffer data = AllocateBuffer(length);
    if (!file.open(QIODevice::WriteOnly) || !data) {
        return Refuse(CannotOpen + path);
    }

    if (!m_link.ReadBack(data.get(), length, address)) {
        EndTransfer(TransferEnd::Failed);
        return FALSE;
    }
    const bool saved =
        file.write(reinterpret_cast<const char*>(data.get()), length) == qint64(length) &&
        file.commit();
    SetStatus(saved ? QStringLiteral("读取成功，保存在 .\\bin\\flash.bin") : CannotOpen + path);
    EndTransfer(TransferEnd::Done);
    return saved ? TRUE : FALSE;
}

// Reloads the model's files and takes the region chosen in the list, which
// must name an entry of the table just loaded; the status line says why not.
BOOL CLoaderDlg::LoadSelectedRegion(const WorkerJob& job, DWORD& address, DWORD& length) {
    if (!LoadTargetFiles(job.nModel)) {
        return FALSE;
    }
    const int nSel = job.nRegion;
    if (nSel < 0 || DWORD(nSel) >= m_nRegionCount) {
        SetStatus(QStringLiteral("地址配置错误!"));
        return FALSE;
    }
    address = m_regionAddress[nSel];
    length = m_regionLength[nSel];
    return TRUE;
}

// A refusal before the transfer has begun: the status line says why.
BOOL CLoaderDlg::Refuse(const QString& text) {
    SetStatus(text);
    return Refuse();
}

BOOL CLoaderDlg::Refuse() {
    EndTransfer(TransferEnd::Refused);
    return FALSE;
}

void CLoaderDlg::EnableControls(BOOL bEnable) {
    for (int nID : TransferLock) {
        if (bEnable) {
            GetDlgItem(nID)->EnableWindow(TRUE);
        } else {
            DisableControl(nID);
        }
    }
}

// One step on the dialog's thread, the worker's last use of the dialog, so
// that a press the moment a control lights up is taken.
void CLoaderDlg::EndTransfer(TransferEnd end) {
    CallOnThreadOf(this, [&] {
        switch (end) {
        case TransferEnd::Refused:
            // Nothing was sent: the dialog is as it was before the press.
            for (int nID : m_enabledAtPress) {
                GetDlgItem(nID)->EnableWindow(TRUE);
            }
            break;
        case TransferEnd::Failed:
            // The link is lost: everything but "烧 写" and "读 取" comes back,
            // so that a new connect can be made.
            SetStatus(QStringLiteral("通信错误"));
            for (int nID : TransferLock) {
                if (!NeedsTheLink(nID)) {
                    GetDlgItem(nID)->EnableWindow(TRUE);
                }
            }
            break;
        case TransferEnd::Done:
            EnableControls(TRUE);
            break;
        }
    });
}
