#include "ini/ini_file.h"

#include <QFile>
#include <QList>
#include <QStringDecoder>

#include <algorithm>
#include <utility>

namespace {

struct Entry {
    QString key;
    QString value;
};

struct Section {
    QString name;
    QList<Entry> entries;
};

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

template <typename List, typename Item>
auto FindByName(List& list, const QString& name, QString Item::*field) {
    return std::find_if(list.begin(), list.end(),
                        [&](const auto& item) { return SameName(item.*field, name); });
}

const Section* FindSection(const QList<Section>& sections, const QString& name) {
    const auto it = FindByName(sections, name, &Section::name);
    return it == sections.end() ? nullptr : &*it;
}

// One pair of matching double or single quotes around a value is not part of it.
QString Unquoted(const QString& value) {
    const bool quoted = value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
                        value.back() == value.front();
    return quoted ? value.mid(1, value.size() - 2) : value;
}

QList<Section> ReadProfile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // The decoder drops a leading byte-order mark, which some editors write.
    const QString text = QStringDecoder(QStringDecoder::Utf8)(file.readAll());

    QList<Section> sections;
    bool inRepeatedSection = false; // its keys are shadowed by the first section of that name
    for (const QStringView rawLine : QStringView(text).split(u'\n')) {
        const QStringView line = rawLine.trimmed(); // also drops the CR of a CR LF line end
        if (line.isEmpty() || line.startsWith(u';')) {
            continue;
        }
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            const QString name =
                line.sliced(1, (close < 0 ? line.size() : close) - 1).trimmed().toString();
            inRepeatedSection = FindSection(sections, name) != nullptr;
            if (!inRepeatedSection) {
                sections.append({name, {}});
            }
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (sections.isEmpty() || inRepeatedSection || equals <= 0) {
            continue; // outside any section, shadowed, or not a "key=value" line
        }
        QList<Entry>& entries = sections.last().entries;
        const QString key = line.first(equals).trimmed().toString();
        if (FindByName(entries, key, &Entry::key) == entries.end()) {
            entries.append({key, Unquoted(line.sliced(equals + 1).trimmed().toString())});
        }
    }
    return sections;
}

} // namespace

TIniFile::TIniFile(QString fileName) : m_fileName(std::move(fileName)) {}

QStringList TIniFile::ReadSections() const {
    QStringList names;
    for (const Section& section : ReadProfile(m_fileName)) {
        names.append(section.name);
    }
    return names;
}

QStringList TIniFile::ReadSection(const QString& section) const {
    const QList<Section> sections = ReadProfile(m_fileName);
    QStringList keys;
    if (const Section* found = FindSection(sections, section)) {
        for (const Entry& entry : found->entries) {
            keys.append(entry.key);
        }
    }
    return keys;
}

QString TIniFile::ReadString(const QString& section, const QString& ident,
                             const QString& defaultValue) const {
    const QList<Section> sections = ReadProfile(m_fileName);
    const Section* found = FindSection(sections, section);
    if (found == nullptr) {
        return defaultValue;
    }
    const auto entry = FindByName(found->entries, ident, &Entry::key);
    return entry == found->entries.end() ? defaultValue : entry->value;
}
