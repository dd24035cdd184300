#include "app/loader_dlg.h"

#include "resources/resource.h"
#include "window/file_dialog.h"

void CLoaderDlg::OnButtonOpen() {
    CFileDialog dlg(TRUE, nullptr, nullptr,
                    OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ALLOWMULTISELECT,
                    "Bin Files ( *.bin )|*.bin|All Files ( *.* )|*.*||", this);
    UpdateData(TRUE);
    if (dlg.DoModal() == IDOK) {
        m_strImagePath = dlg.GetPathName();
        UpdateData(FALSE);
    }
}

void CLoaderDlg::OnSelChangeModel() {
    const int nSel = m_cbModel.GetCurSel();
    if (nSel < 0) {
        return;
    }
    if (BYTE(nSel) != m_nModelSel) {
        m_nModelSel = BYTE(nSel);
        if (!SaveSelection()) {
            SetStatusText("打开选择文件出错 .\\cmd\\root.bin");
            return;
        }
    }
    OnButtonReset();
}

void CLoaderDlg::OnSelChangePort() {
    const int nSel = m_cbPort.GetCurSel();
    if (nSel < 0) {
        return;
    }
    if (BYTE(nSel) != m_nPortSel) {
        m_nPortSel = BYTE(nSel);
        if (!SaveSelection()) {
            SetStatusText("打开选择文件出错 .\\cmd\\root.bin");
            return;
        }
    }
    OnButtonReset();
}

void CLoaderDlg::OnCheckDtr() {
    UpdateData(TRUE);
    if (!m_link.m_port->SetDtr(m_bDtr)) {
        m_bDtr = !m_bDtr;
        UpdateData(FALSE);
    }
}

void CLoaderDlg::OnCheckRts() {
    UpdateData(TRUE);
    if (!m_link.m_port->SetRts(m_bRts)) {
        m_bRts = !m_bRts;
        UpdateData(FALSE);
    }
}
