#pragma once

#include "win_types.h"

#include <QString>

class CDialog;
class CWnd;

// One run of a dialog's data exchange: towards the controls (loading) or from
// them (saving).
struct CDataExchange {
    BOOL m_bSaveAndValidate;
    CDialog* m_pDlgWnd;
};

// Binds a member object to the control with the id, once.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
// The whole text of an edit control.
void DDX_Text(CDataExchange* pDX, int nIDC, QString& value);
// A check box: 1 checked, 0 cleared.
void DDX_Check(CDataExchange* pDX, int nIDC, BOOL& value);
