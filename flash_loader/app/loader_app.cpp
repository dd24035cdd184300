#include "app/loader_app.h"

#include "app/loader_dlg.h"

CLoaderApp::CLoaderApp(int& argc, char** argv) : QApplication(argc, argv) {}

BOOL CLoaderApp::InitInstance() {
    CLoaderDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The dialog is a local, so the pointer must not outlive this call.
    m_pMainWnd = nullptr;
    return FALSE;
}
