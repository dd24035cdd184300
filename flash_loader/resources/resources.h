#pragma once

#include "win_types.h"
#include "window/dialog_template.h"

#include <QIcon>
#include <QString>

// The main dialog (template 102) and the about box (template 100).
extern const DialogTemplate g_loaderDialogTemplate;
extern const DialogTemplate g_aboutDialogTemplate;

// The string table; empty for an id it does not hold.
QString LoadString(UINT nID);
// The application's icon, 16 and 32 pixels.
QIcon LoadIcon(int nIDResource);
