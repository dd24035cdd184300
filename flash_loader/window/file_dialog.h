#pragma once

#include "win_types.h"

#include <QFileDialog>
#include <QString>

// Flags of the file dialog.
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x0002; // no effect on an open dialog
inline constexpr DWORD OFN_HIDEREADONLY = 0x0004;    // no read-only box; Qt's has none
inline constexpr DWORD OFN_ALLOWMULTISELECT = 0x0200;

// A modal file dialog. The filter is "description|pattern|...||"; the pattern
// "*.*" lists every name, as it does on Windows.
class CFileDialog {
public:
    CFileDialog(BOOL bOpenFileDialog, const char* lpszDefExt, const char* lpszFileName,
                DWORD dwFlags, const char* lpszFilter, QWidget* pParentWnd);

    // IDOK when the user has chosen, IDCANCEL otherwise.
    int DoModal();
    // The chosen file's full path; for several files, the folder that holds them.
    QString GetPathName() const;

private:
    QFileDialog m_dialog;
};
