#pragma once

#include <QString>

#include <system_error>

// File-name routines of the launcher. Paths use "/"; nothing here touches the file system except
// FileExists and ChDir.

// The longest full path a tool may have; longer ones count as not found.
inline constexpr qsizetype kMaxFullPath = 259;

// fileName made absolute against the current directory, with "." and ".." resolved lexically.
// An empty name, and a result longer than kMaxFullPath, give the empty string.
QString ExpandFileName(const QString& fileName);

// Everything before the last "/"; the root keeps its "/". No "/" at all gives the empty string.
QString ExtractFileDir(const QString& fileName);

// fileName with the extension after the last "." of its file part replaced by extension, or with
// extension appended when the file part has none.
QString ChangeFileExt(const QString& fileName, const QString& extension);

// True when fileName names something that exists and is not a folder.
bool FileExists(const QString& fileName);

// Makes dir the process's current directory.
std::error_code ChDir(const QString& dir);

// The description of a failed ChDir for the user, without a closing full stop.
QString InOutErrorText(std::error_code error);
