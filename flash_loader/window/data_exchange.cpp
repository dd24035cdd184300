/*
 * Moves values between a dialog's members and its controls, in the direction m_bSaveAndValidate
 * selects. Each id must exist in the dialog's template, since the result of GetDlgItem is
 * dereferenced.
 */
#include "window/data_exchange.h"

#include "window/cwnd.h"
#include "window/dialog.h"

#include <QAbstractButton>

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    rControl.Attach(pDX->m_pDlgWnd->GetDlgItem(nIDC)->GetSafeHwnd());
}

void DDX_Text(CDataExchange* pDX, int nIDC, QString& value) {
    CWnd* edit = pDX->m_pDlgWnd->GetDlgItem(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = edit->GetWindowText();
    } else {
        edit->SetWindowText(value);
    }
}

void DDX_Check(CDataExchange* pDX, int nIDC, BOOL& value) {
    auto* box = static_cast<QAbstractButton*>(pDX->m_pDlgWnd->GetDlgItem(nIDC)->GetSafeHwnd());
    if (pDX->m_bSaveAndValidate) {
        value = box->isChecked() ? 1 : 0;
    } else {
        // Values other than 1 clear the box.
        box->setChecked(value == 1);
    }
}
