#pragma once

#include <QString>
#include <QStringList>

// Reader of a profile file: "[section]" lines followed by "key=value" lines, UTF-8 text.
// It keeps only the file's name and reads the file afresh on every call, so edits made while the
// program runs are seen at once. Names are found without regard to case; of repeated sections or
// keys the first one wins. A missing or unreadable file reads as an empty one; nothing is written.
class TIniFile {
public:
    explicit TIniFile(QString fileName);

    // Section names in file order.
    QStringList ReadSections() const;
    // Key names of one section in file order; empty when the section is missing.
    QStringList ReadSection(const QString& section) const;
    // The value of one key, or defaultValue when the section or the key is missing.
    QString ReadString(const QString& section, const QString& ident,
                       const QString& defaultValue) const;

private:
    QString m_fileName;
};
