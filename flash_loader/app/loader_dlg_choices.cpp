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
    OnSelChange(m_cbModel, m_nModelSel);
}

void CLoaderDlg::OnSelChangePort() {
    OnSelChange(m_cbPort, m_nPortSel);
}

// A new choice is saved first; the link is brought up again even when the
// list reports the choice that was already stored.
void CLoaderDlg::OnSelChange(CComboBox& list, BYTE& nSel) {
    const int nCurSel = list.GetCurSel();
    if (nCurSel < 0) {
        return;
    }
    if (BYTE(nCurSel) != nSel) {
        nSel = BYTE(nCurSel);
        if (!SaveSelection()) {
            ShowSelectionFileError();
            // A running connect's own texts cover the message at once.
            if (m_link.m_bBusy) {
                m_bSelectionUnsaved = true;
            }
            return;
        }
        m_bSelectionUnsaved = false;
    }
    OnButtonReset();
}

void CLoaderDlg::ShowSelectionFileError() {
    SetStatusText("打开选择文件出错 .\\cmd\\root.bin");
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
