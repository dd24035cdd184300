#pragma once

#include "win_types.h"

#include <QApplication>

class QWidget;

// The application: it runs the main dialog modally and ends when it closes.
class CLoaderApp : public QApplication {
public:
    CLoaderApp(int& argc, char** argv);

    // Runs the main dialog; always FALSE, so no message loop of its own runs.
    BOOL InitInstance();

    QWidget* m_pMainWnd = nullptr;
};
