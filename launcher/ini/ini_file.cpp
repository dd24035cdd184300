#include "ini/ini_file.h"

#include "text/file_text.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QVarLengthArray>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace {

// Names as the profile interface finds them, without regard to case.
bool SameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The hash of name folded code point by code point, as the case-insensitive comparison folds
// it, and written out again as UTF-16. Seeded, so that no set of names collides under every seed.
size_t FoldedHash(QStringView name) {
    QVarLengthArray<char16_t, 64> folded;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name[i].unicode();
        if (c < 0x80) {
            // ASCII, which most names are, folds to lower case.
            folded.append(char16_t(c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c));
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), name[++i].unicode());
        }
        c = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(c)) {
            folded.append(QChar::highSurrogate(c));
            folded.append(QChar::lowSurrogate(c));
        } else {
            folded.append(char16_t(c));
        }
    }
    return qHashBits(folded.data(), size_t(folded.size()) * sizeof(char16_t),
                     QHashSeed::globalSeed());
}

// A name as the profile interface finds it, without regard to case, with the hash of its folded
// form: taken once, since the table hashes its keys again as it grows and compares them at every
// step of a search.
struct FoldedName {
    QStringView name;
    size_t foldedHash;

    friend bool operator==(const FoldedName& a, const FoldedName& b) {
        return a.foldedHash == b.foldedHash && SameName(a.name, b.name);
    }
    friend size_t qHash(const FoldedName& key, size_t seed) { return qHash(key.foldedHash, seed); }
};

// Adds name to names; false when a name equal to it was there already.
bool InsertNew(QSet<FoldedName>& names, QStringView name) {
    const qsizetype before = names.size();
    names.insert({name, FoldedHash(name)});
    return names.size() != before;
}

// One pair of matching double or single quotes around a value is not part of it.
QStringView Unquoted(QStringView value) {
    const bool quoted = value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
                        value.back() == value.front();
    return quoted ? value.sliced(1, value.size() - 2) : value;
}

// The bytes of fileName when it is a regular file. A named pipe would block the open until a
// writer comes and a device may never end, so neither is opened; the open does not wait, in
// case the name is replaced between the check and the open.
QByteArray ReadRegularFile(const QString& fileName) {
    if (!QFileInfo(fileName).isFile()) {
        return {};
    }
    const int fd = ::open(QFile::encodeName(fileName).constData(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    struct stat status {};
    QFile file;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    return file.readAll();
}

// Walks the lines of a profile in file order: onSection(name) for every "[name]" line and
// onKey(key, value) for every "key=value" line below a section, until one of them returns
// false. A line ends at CR, LF or CR LF (which leaves an empty line between, skipped as any is).
// Blanks around names and values, empty lines and ";" comments are no part of them.
template <typename OnSection, typename OnKey>
void ScanProfile(QStringView text, OnSection onSection, OnKey onKey) {
    // The next CR and the next LF, each looked for again only once passed: Qt's search takes
    // many characters at a time, and a file with one kind of line end is searched once for the
    // other.
    qsizetype nextCr = -1;
    qsizetype nextLf = -1;
    const auto nextOf = [&](char16_t c, qsizetype& next, qsizetype from) {
        if (next < from) {
            next = text.indexOf(c, from);
            if (next < 0) {
                next = text.size();
            }
        }
        return next;
    };
    bool inSection = false;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = std::min(nextOf(u'\r', nextCr, start), nextOf(u'\n', nextLf, start));
        const QStringView line = text.sliced(start, end - start).trimmed();
        start = end + 1;
        if (line.isEmpty() || line.startsWith(u';')) {
            continue;
        }
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            inSection = true;
            if (!onSection(line.sliced(1, (close < 0 ? line.size() : close) - 1).trimmed())) {
                return;
            }
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inSection || equals <= 0) {
            continue; // outside any section, or not a "key=value" line
        }
        if (!onKey(line.first(equals).trimmed(), line.sliced(equals + 1).trimmed())) {
            return;
        }
    }
}

} // namespace

TIniFile::TIniFile(QString fileName) : m_fileName(std::move(fileName)) {}

QList<IniSection> TIniFile::ReadSectionsAndKeys() const {
    const QString text = FileText(ReadRegularFile(m_fileName));
    QList<IniSection> sections;
    QSet<FoldedName> sectionNames;
    QSet<FoldedName> keyNames; // of the last section taken
    bool repeated = false;     // a repeated section's keys are shadowed by the first one's
    ScanProfile(
        text,
        [&](QStringView name) {
            repeated = !InsertNew(sectionNames, name);
            if (!repeated) {
                sections.append({name.toString(), {}});
                keyNames.clear();
            }
            return true;
        },
        [&](QStringView key, QStringView) {
            if (!repeated && InsertNew(keyNames, key)) {
                sections.last().keys.append(key.toString());
            }
            return true;
        });
    return sections;
}

QString TIniFile::ReadString(const QString& section, const QString& ident,
                             const QString& defaultValue) const {
    const QString text = FileText(ReadRegularFile(m_fileName));
    QString value = defaultValue;
    bool inSection = false;
    ScanProfile(
        text,
        [&](QStringView name) {
            if (inSection) {
                return false; // any later section of that name is shadowed by this one
            }
            inSection = SameName(name, section);
            return true;
        },
        [&](QStringView key, QStringView found) {
            if (!inSection || !SameName(key, ident)) {
                return true;
            }
            value = Unquoted(found).toString();
            return false;
        });
    return value;
}
