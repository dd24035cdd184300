#pragma once

#include <QString>

// The desktop's two actions on a file: the one seam between the launcher and the programs it
// starts, so that tests can watch what would be opened.
class Shell {
public:
    virtual ~Shell() = default;

    // Opens fileName as the desktop would on a double click; returns at once.
    virtual void Open(const QString& fileName) = 0;
    // Shows folder in the desktop's file manager; returns at once.
    virtual void Explore(const QString& folder) = 0;
};
