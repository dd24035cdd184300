/*
 * Presents a QFileDialog through the arguments of a Windows file dialog: the constructor
 * translates flags and filter, DoModal runs the dialog, and GetPathName reads the choice
 * afterwards.
 */
#include "window/file_dialog.h"

#include "window/dialog_template.h"

#include <QFileInfo>

namespace {

// "Bin Files ( *.bin )|*.bin|All Files ( *.* )|*.*||" as Qt's name filters.
QStringList NameFilters(const char* filter) {
    const QStringList parts = QString::fromUtf8(filter).split('|');
    QStringList filters;
    // The closing bars split into empty parts: the example gives six parts, and the loop stops at
    // the empty description at index 4, after two filters.
    for (qsizetype i = 0; i + 1 < parts.size() && !parts[i].isEmpty(); i += 2) {
        // In Qt, *.* matches only names that contain a dot, so a file without an extension would
        // be hidden.
        const QString pattern = parts[i + 1] == "*.*" ? "*" : parts[i + 1];
        filters << parts[i] + " (" + pattern + ")";
    }
    return filters;
}

} // namespace

CFileDialog::CFileDialog(BOOL bOpenFileDialog, const char* lpszDefExt, const char* lpszFileName,
                         DWORD dwFlags, const char* lpszFilter, QWidget* pParentWnd)
    : m_dialog(pParentWnd) {
    m_dialog.setAcceptMode(bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    m_dialog.setFileMode((dwFlags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                                                          : QFileDialog::ExistingFile);
    if (lpszDefExt != nullptr) {
        m_dialog.setDefaultSuffix(QString::fromUtf8(lpszDefExt));
    }
    if (lpszFileName != nullptr) {
        m_dialog.selectFile(QString::fromUtf8(lpszFileName));
    }
    // The list shows the descriptions alone, as the filter gives them.
    m_dialog.setOption(QFileDialog::HideNameFilterDetails);
    m_dialog.setNameFilters(NameFilters(lpszFilter));
}

int CFileDialog::DoModal() {
    return m_dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

QString CFileDialog::GetPathName() const {
    const QStringList files = m_dialog.selectedFiles();
    if (files.isEmpty()) {
        return {};
    }
    // A selection of /a/x.bin and /a/y.bin gives /a, taken from the first file.
    return files.size() == 1 ? files.front() : QFileInfo(files.front()).absolutePath();
}
