#include "text/file_text.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

constexpr QByteArrayView Utf8Mark("\xEF\xBB\xBF");
constexpr QByteArrayView Utf16LittleEndianMark("\xFF\xFE");
constexpr QByteArrayView Utf16BigEndianMark("\xFE\xFF");

// The bytes that mark, once or repeated, takes at the start of file.
qsizetype MarkBytes(QByteArrayView file, QByteArrayView mark) {
    qsizetype bytes = 0;
    while (file.sliced(bytes).startsWith(mark)) {
        bytes += mark.size();
    }
    return bytes;
}

bool IsLeadByte(quint8 byte) {
    return byte >= 0x81 && byte <= 0xFE;
}

bool IsTrailByte(quint8 byte) {
    return byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
}

// Single bytes up to 0x80, the euro sign, and pairs of a lead and a trail byte; the text may end
// after a lead byte.
bool IsCodePage936(QByteArrayView bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = quint8(bytes[i]);
        if (byte <= 0x80) {
            continue;
        }
        if (!IsLeadByte(byte) || (++i < bytes.size() && !IsTrailByte(quint8(bytes[i])))) {
            return false;
        }
    }
    return true;
}

// Code page 936 as GB18030 decodes it, but for the euro sign, which code page 936 has at the
// single byte 0x80 and GB18030 at A2 E3. A byte that starts no character goes to GB18030 as
// U+FFFD (84 31 A4 37): as it stands GB18030 would read a lead byte and the digits after it as
// one of its four-byte characters, which code page 936 has not, and drop a lead byte at the end.
QString DecodeCodePage936(QByteArrayView bytes) {
    QByteArray gb18030Bytes;
    qsizetype copied = 0;
    const auto replace = [&](qsizetype at, QByteArrayView with) {
        gb18030Bytes.append(bytes.sliced(copied, at - copied)).append(with);
        copied = at + 1;
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = quint8(bytes[i]);
        if (byte == 0x80) {
            replace(i, "\xA2\xE3");
        } else if (IsLeadByte(byte) && i + 1 < bytes.size() && IsTrailByte(quint8(bytes[i + 1]))) {
            ++i;
        } else if (byte > 0x80) {
            replace(i, "\x84\x31\xA4\x37");
        }
    }
    QStringDecoder gb18030("GB18030", QStringDecoder::Flag::Stateless);
    if (copied == 0) {
        return gb18030(bytes);
    }
    gb18030Bytes.append(bytes.sliced(copied));
    return gb18030(gb18030Bytes);
}

QString DecodeUnicode(QByteArrayView bytes, QStringConverter::Encoding encoding) {
    // Stateless, so that a sequence cut off at the end becomes U+FFFD too; the file's own marks
    // are gone by now, and any other one is text.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless |
                                         QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
}

} // namespace

TextFormat EightBitTextFormat(QByteArrayView file) {
    if (const qsizetype mark = MarkBytes(file, Utf8Mark)) {
        return {TextEncoding::Utf8, mark};
    }
    // ASCII reads the same either way; Qt's check takes it many bytes at a time. In valid UTF-8 a
    // byte from 0xE0 up begins a character of three or four bytes.
    const auto beginsLongCharacter = [](char byte) { return quint8(byte) >= 0xE0; };
    if (QtPrivate::isAscii(QLatin1StringView(file)) ||
        (file.isValidUtf8() && std::any_of(file.begin(), file.end(), beginsLongCharacter)) ||
        !IsCodePage936(file)) {
        return {TextEncoding::Utf8, 0};
    }
    return {TextEncoding::CodePage936, 0};
}

TextFormat TextFormatOf(QByteArrayView file) {
    if (const qsizetype mark = MarkBytes(file, Utf16LittleEndianMark)) {
        return {TextEncoding::Utf16LittleEndian, mark};
    }
    if (const qsizetype mark = MarkBytes(file, Utf16BigEndianMark)) {
        return {TextEncoding::Utf16BigEndian, mark};
    }
    return EightBitTextFormat(file);
}

QString DecodeText(QByteArrayView bytes, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::CodePage936:
        return DecodeCodePage936(bytes);
    case TextEncoding::Utf16LittleEndian:
        return DecodeUnicode(bytes, QStringConverter::Utf16LE);
    case TextEncoding::Utf16BigEndian:
        return DecodeUnicode(bytes, QStringConverter::Utf16BE);
    case TextEncoding::Utf8:
        break;
    }
    return DecodeUnicode(bytes, QStringConverter::Utf8);
}

QString FileText(QByteArrayView file) {
    const TextFormat format = TextFormatOf(file);
    return DecodeText(file.sliced(format.markBytes), format.encoding);
}
