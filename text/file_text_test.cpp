#include "text/file_text.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <ostream>

void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// 系统 学习 实时 专业 in code page 936: every byte pair is also a two-byte UTF-8 character.
constexpr char Words936[] = "\xCF\xB5\xCD\xB3 \xD1\xA7\xCF\xB0 \xCA\xB5\xCA\xB1 \xD7\xA8\xD2\xB5";
constexpr char Burn936[] = "\xC9\xD5"; // 烧, whose second byte ends no UTF-8 character

QByteArray Utf16(QStringView text, QStringEncoder::Encoding encoding) {
    return QStringEncoder(encoding)(text);
}

TEST(FileText, ReadsFilesAsWindowsMadeThem) {
    const QByteArray le = Utf16(u"[工具]\r\n编辑=D:\\工具\\a.exe\r\n", QStringEncoder::Utf16LE);
    const QByteArray be = Utf16(u"[工具]\r\n", QStringEncoder::Utf16BE);
    const struct {
        const char* what;
        QByteArray bytes;
        QString text;
    } rows[] = {
        {"nothing", "", ""},
        {"ASCII", "[Tools]\r\nk=v\n", "[Tools]\r\nk=v\n"},
        {"code page 936", "[\xC9\xD5\xD0\xB4\xB9\xA4\xBE\xDF]", "[烧写工具]"},
        {"code page 936 that is valid UTF-8 too", Words936, "系统 学习 实时 专业"},
        {"a file of such words",
         "[\xCF\xB5\xCD\xB3]\r\n\xD1\xA7\xCF\xB0=D:\\\xCA\xB5\xCA\xB1\\\xD7\xA8\xD2\xB5.exe\r\n",
         "[系统]\r\n学习=D:\\实时\\专业.exe\r\n"},
        {"such words beside one character that is no UTF-8", QByteArray(Words936) + Burn936,
         "系统 学习 实时 专业烧"},
        {"code page 936 that ends inside a character", "\xCF\xB5\xCD\xB3=v\x81", "系统=v\uFFFD"},
        {"code page 936 that ends in half a UTF-8 character", "k=\xE4\xB8", "k=涓"},
        // 0x80 is the euro sign where a character starts, and ends the two-byte 亐 (81 80).
        {"code page 936's euro sign", "\x80 \x81\x80\x80", "€ 亐€"},
        {"UTF-8 with a character of three bytes", "[系统]\nÜber=Σ", "[系统]\nÜber=Σ"},
        {"UTF-8 with a character of four bytes", "𝄞 Über", "𝄞 Über"},
        // Valid code page 936 as well, which the original system reads them as.
        {"UTF-8 of two-byte characters alone", "Прошивка", "袩褉芯褕懈胁泻邪"},
        {"neither UTF-8 nor code page 936", "系统\xFF", "系统\uFFFD"},
        {"UTF-8 mark, two-byte characters", "\xEF\xBB\xBFПрошивка", "Прошивка"},
        {"UTF-8 mark and an invalid byte", "\xEF\xBB\xBF烧写\xFF工具", "烧写\uFFFD工具"},
        {"UTF-8 mark and code page 936's euro sign", "\xEF\xBB\xBF\x80", "\uFFFD"},
        {"UTF-8 mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF[S]", "[S]"},
        {"a mark after the text's start is text", "\xEF\xBB\xBFk\xEF\xBB\xBF", "k\uFEFF"},
        {"UTF-16 little-endian", "\xFF\xFE" + le, "[工具]\r\n编辑=D:\\工具\\a.exe\r\n"},
        {"UTF-16 little-endian, mark twice", "\xFF\xFE\xFF\xFE" + le.first(8), "[工具]"},
        {"UTF-16 big-endian", "\xFE\xFF" + be, "[工具]\r\n"},
        {"UTF-16 big-endian with an odd final byte", "\xFE\xFF" + be + '\0', "[工具]\r\n\uFFFD"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(FileText(row.bytes), row.text);
    }
}

// The loader's files are 8-bit text read line by line; the lines are decoded one by one.
TEST(FileText, EightBitFilesHaveNoUtf16) {
    const QByteArray le = "\xFF\xFE" + Utf16(u"T", QStringEncoder::Utf16LE);
    EXPECT_EQ(TextFormatOf(le).encoding, TextEncoding::Utf16LittleEndian);
    EXPECT_EQ(EightBitTextFormat(le).encoding, TextEncoding::Utf8);
    EXPECT_EQ(EightBitTextFormat(le).markBytes, 0);

    const TextFormat marked = EightBitTextFormat("\xEF\xBB\xBF\xEF\xBB\xBFT");
    EXPECT_EQ(marked.encoding, TextEncoding::Utf8);
    EXPECT_EQ(marked.markBytes, 6);
    EXPECT_EQ(EightBitTextFormat(Words936).encoding, TextEncoding::CodePage936);
}

TEST(FileText, CodePage936DecoderTakesNoFourByteCharacters) {
    // GB18030 reads 81 30 81 30 as one character; code page 936 has none of four bytes.
    EXPECT_EQ(DecodeText("\x81\x30\x81\x30", TextEncoding::CodePage936), "\uFFFD0\uFFFD0");
    EXPECT_EQ(DecodeText("a\xFF\x81", TextEncoding::CodePage936), "a\uFFFD\uFFFD");
}

} // namespace
