#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One section of a profile file with the names of its keys, both in file order.
struct IniSection {
    QString name;
    QStringList keys;
};

// Reader of a profile file: "[section]" lines followed by "key=value" lines, each ended by CR,
// LF or CR LF. The text is decoded as Windows files are (text/file_text.h): UTF-16 or UTF-8 by
// its byte-order mark, otherwise UTF-8 or code page 936 by its bytes. It keeps only the file's
// name and reads the file afresh on every call, so edits made while the program runs are seen at
// once. Names are found without regard to case; of repeated sections or keys the first one wins.
// A missing or unreadable file, and a name that is no regular file (a folder, a named pipe, a
// device), read as an empty file; nothing is written.
class TIniFile {
public:
    explicit TIniFile(QString fileName);

    // Every section with its key names, from one reading of the file.
    QList<IniSection> ReadSectionsAndKeys() const;
    // The value of one key, or defaultValue when the section or the key is missing.
    QString ReadString(const QString& section, const QString& ident,
                       const QString& defaultValue) const;

private:
    QString m_fileName;
};
