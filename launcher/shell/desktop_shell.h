#pragma once

#include "shell/shell.h"

// Starts executables itself, detached and in the current directory, and hands every other file,
// an executable that does not start among them, and every folder to the desktop's associated
// program. It never waits for what it starts.
class DesktopShell : public Shell {
public:
    void Open(const QString& fileName) override;
    void Explore(const QString& folder) override;
};
