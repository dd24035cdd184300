/*
 * Builds the about box from its template; CDialog does the rest.
 */
#include "app/about_dlg.h"

#include "resources/resources.h"

CAboutDlg::CAboutDlg() : CDialog(g_aboutDialogTemplate) {}
