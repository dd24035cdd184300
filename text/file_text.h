#pragma once

#include <QByteArrayView>
#include <QString>

// The text of files made on Windows, as both programs read it. The original system's files are
// code page 936; UTF-8 and UTF-16 are what today's editors save as well.

enum class TextEncoding { Utf8, CodePage936, Utf16LittleEndian, Utf16BigEndian };

struct TextFormat {
    TextEncoding encoding = TextEncoding::Utf8;
    // The byte-order mark before the text, and its repeats: a mark saved twice is no text either.
    qsizetype markBytes = 0;
};

// How an 8-bit text file holds its text. A UTF-8 byte-order mark makes it UTF-8. Without one it
// is UTF-8 when its bytes are valid UTF-8 and hold a character of three or four bytes (every CJK
// character is one), or when they are no code page 936 at all; otherwise it is code page 936, as
// the original system reads it. So UTF-8 of one- and two-byte characters alone, which is valid
// code page 936 too, needs its mark. A file cut off after the first byte of a code page 936
// character is still code page 936.
TextFormat EightBitTextFormat(QByteArrayView file);

// As EightBitTextFormat, but a UTF-16 byte-order mark, little- or big-endian, makes it UTF-16.
TextFormat TextFormatOf(QByteArrayView file);

// bytes, without the file's marks, as encoding holds them: what is no character there, a
// sequence cut off at the end included, becomes U+FFFD where it stands.
QString DecodeText(QByteArrayView bytes, TextEncoding encoding);

// The text of a whole file in the format TextFormatOf finds.
QString FileText(QByteArrayView file);
