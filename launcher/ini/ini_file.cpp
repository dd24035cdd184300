#include "ini/ini_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

// A name that compares and hashes without regard to case, as the profile interface finds names.
struct FoldedName {
    QStringView name;

    friend bool operator==(FoldedName a, FoldedName b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) == 0;
    }
    friend size_t qHash(FoldedName key, size_t seed) {
        // Folded as the comparison folds, and seeded, so that no set of names collides under
        // every seed.
        return qHash(key.name.toString().toCaseFolded(), seed);
    }
};

bool SameName(QStringView a, QStringView b) {
    return FoldedName{a} == FoldedName{b};
}

// Adds name to names; false when a name equal to it was there already.
bool InsertNew(QSet<FoldedName>& names, QStringView name) {
    const qsizetype before = names.size();
    names.insert({name});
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

// Code page 936 as GB18030 decodes it, but for the euro sign: code page 936 has it at the
// single byte 0x80, which GB18030 leaves undefined and has at A2 E3 instead. A 0x80 after a lead
// byte is the second byte of a character and stays.
QString DecodeCodePage936(QByteArrayView bytes) {
    QByteArray withEuros;
    withEuros.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = quint8(bytes[i]);
        if (byte == 0x80) {
            withEuros.append("\xA2\xE3");
            continue;
        }
        withEuros.append(char(byte));
        if (byte >= 0x81 && byte <= 0xFE && i + 1 < bytes.size()) {
            withEuros.append(bytes[++i]);
        }
    }
    return QStringDecoder("GB18030")(withEuros);
}

// UTF-8 when the bytes are valid UTF-8, otherwise code page 936, as files made on Windows are.
QString ReadText(const QString& fileName) {
    const QByteArray file = ReadRegularFile(fileName);
    QByteArrayView bytes = file;
    // A byte-order mark is no text; the code page 936 decoder would join it to the first "[".
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes = bytes.sliced(3);
    }
    {
        // Stateless, so that a sequence cut off at the end of the file counts as invalid too.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(bytes);
        if (!utf8.hasError()) {
            return text;
        }
    }
    return DecodeCodePage936(bytes);
}

// Walks the lines of a profile in file order: onSection(name) for every "[name]" line and
// onKey(key, value) for every "key=value" line below a section, until one of them returns
// false. Blanks around names and values, empty lines and ";" comments are no part of them.
template <typename OnSection, typename OnKey>
void ScanProfile(QStringView text, OnSection onSection, OnKey onKey) {
    bool inSection = false;
    for (const QStringView rawLine : text.tokenize(u'\n')) {
        const QStringView line = rawLine.trimmed(); // also drops the CR of a CR LF line end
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
    const QString text = ReadText(m_fileName);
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
    const QString text = ReadText(m_fileName);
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
