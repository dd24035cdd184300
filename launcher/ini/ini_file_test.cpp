#include "ini/ini_file.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ostream>

void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Every section as "name: key, key", in file order.
QStringList Outline(const TIniFile& ini) {
    QStringList outline;
    for (const IniSection& section : ini.ReadSectionsAndKeys()) {
        outline.append(section.name + ":" + (section.keys.isEmpty() ? "" : " ") +
                       section.keys.join(", "));
    }
    return outline;
}

class IniFileTest : public ::testing::Test {
protected:
    void Write(const QByteArray& bytes) {
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QTemporaryDir m_dir;
    QString m_path = m_dir.filePath("tools.ini");
    TIniFile m_ini{m_path};
};

TEST_F(IniFileTest, ListsSectionsAndKeysInFileOrder) {
    Write("[B]\nzeta=1\nalpha=2\n[烧写工具]\n下载器=/opt/x\n[A]\nk=3\n[Empty]\n");

    EXPECT_EQ(Outline(m_ini),
              QStringList({"B: zeta, alpha", "烧写工具: 下载器", "A: k", "Empty:"}));
    EXPECT_EQ(m_ini.ReadString("烧写工具", "下载器", {}), "/opt/x");
    EXPECT_EQ(m_ini.ReadString("Missing", "k", "default"), "default");
}

TEST_F(IniFileTest, ValuesAreTrimmedAndUnquoted) {
    const struct {
        const char* line;
        QString value;
    } cases[] = {
        {"k=plain", "plain"},
        {"  k  =  spaced value  ", "spaced value"},
        {"k=\"quoted  \"", "quoted  "},
        {"k='single'", "single"},
        {"k=\"mismatched'", "\"mismatched'"},
        {"k=\"", "\""},
        {"k=a=b", "a=b"},
        {"k=", ""},
        {"k=x ; stays", "x ; stays"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Write(QByteArray("[S]\n") + c.line + "\n");
        EXPECT_EQ(Outline(m_ini), QStringList({"S: k"}));
        EXPECT_EQ(m_ini.ReadString("S", "k", "default"), c.value);
    }
}

TEST_F(IniFileTest, SectionHeadersAreTrimmed) {
    Write("[ Spaced ]\n[NoClose\n[a]trailing\n[]\n");
    EXPECT_EQ(Outline(m_ini), QStringList({"Spaced:", "NoClose:", "a:", ":"}));
}

TEST_F(IniFileTest, NamesIgnoreCaseAndTheFirstOfRepeatedNamesWins) {
    Write("[Tools]\nEditor=first\nEDITOR=second\n[tools]\nEditor=third\nother=4\n[H]\n"
          "[Äpfel]\nσ=5\nΣ=6\n[äPFEL]\n[𐐀]\n[𐐨]\n[K]\n[\u212A]\n"); // the Kelvin sign folds to k

    EXPECT_EQ(Outline(m_ini), QStringList({"Tools: Editor", "H:", "Äpfel: σ", "𐐀:", "K:"}));
    EXPECT_EQ(m_ini.ReadString("tOoLs", "editor", {}), "first");
    EXPECT_EQ(m_ini.ReadString("Tools", "other", "default"), "default");
    EXPECT_EQ(m_ini.ReadString("ÄPFEL", "Σ", {}), "5");

    // A long name and its upper case.
    const QString longName = QString("Äpfel und Birnen, ").repeated(5) + "Kirschen";
    // Only two-byte characters: without a byte-order mark they would read as code page 936.
    Write("\xEF\xBB\xBF" + ("[" + longName + "]\n[" + longName.toUpper() + "]\n").toUtf8());
    EXPECT_EQ(Outline(m_ini), QStringList({longName + ":"}));
}

TEST_F(IniFileTest, SkipsCommentsAndLinesThatAreNoKeys) {
    Write("; heading\nbefore=x\n[S]\n  ;k=commented\nno equals sign\n=no key\nk=v\n");

    EXPECT_EQ(Outline(m_ini), QStringList({"S: k"}));
    EXPECT_EQ(m_ini.ReadString("S", "k", {}), "v");
}

TEST_F(IniFileTest, LinesEndAtCrOrLfOrCrLf) {
    // Old Mac editors end lines with CR alone, and one may stand inside a CR LF file.
    Write("\xEF\xBB\xBF[S]\r\nk = v \r\n[T]\rold=mac\rnext=1\n[U]\r\n\r\nu=2\r");

    EXPECT_EQ(Outline(m_ini), QStringList({"S: k", "T: old, next", "U: u"}));
    EXPECT_EQ(m_ini.ReadString("S", "k", {}), "v");
    EXPECT_EQ(m_ini.ReadString("T", "old", {}), "mac");
    EXPECT_EQ(m_ini.ReadString("U", "u", {}), "2");
}

TEST_F(IniFileTest, ReadsTheTextOfFilesMadeOnWindows) {
    // As Notepad saves it on a Chinese Windows.
    const QByteArray codePage936 = "[\xC9\xD5\xD0\xB4\xB9\xA4\xBE\xDF]\r\n"          // 烧写工具
                                   "\xCF\xC2\xD4\xD8\xC6\xF7=/opt/\xB9\xA4\xBE\xDF/" // 下载器, 工具
                                   "\xC9\xD5\xD0\xB4\xC6\xF7.sh\r\n"                 // 烧写器
                                   "\xB4\xAE\xBF\xDA\xB5\xF7\xCA\xD4=x\r\n"          // 串口调试
                                   "[\xCE\xC4\xB1\xBE\xB9\xA4\xBE\xDF]\r\n";         // 文本工具
    // 系统, 学习, 实时 and 专业 are valid UTF-8 as well; nothing else in the file is.
    const QByteArray alsoUtf8 = "[\xCF\xB5\xCD\xB3]\r\n"
                                "\xD1\xA7\xCF\xB0=D:\\\xCF\xB5\xCD\xB3\\notepad.exe\r\n"
                                "[\xCA\xB5\xCA\xB1]\r\n\xD7\xA8\xD2\xB5=x\r\n";
    // Notepad's "Unicode" and "Unicode big endian".
    const QString utf16Text = QString::fromUtf16(u"[工具]\r\n编辑=D:\\工具\\a.exe\r\n[空]\r\n");
    const QByteArray littleEndian = "\xFF\xFE" + QStringEncoder(QStringEncoder::Utf16LE)(utf16Text);
    const QByteArray bigEndian = "\xFE\xFF" + QStringEncoder(QStringEncoder::Utf16BE)(utf16Text);
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList outline;
        const char16_t* section;
        const char16_t* key;
        QString value;
    } cases[] = {
        {"code page 936",
         codePage936,
         {"烧写工具: 下载器, 串口调试", "文本工具:"},
         u"烧写工具",
         u"下载器",
         "/opt/工具/烧写器.sh"},
        {"code page 936 after a long ASCII start",
         QByteArray("[ascii]\n") + QByteArray(100000, ';') + "\n" + codePage936,
         {"ascii:", "烧写工具: 下载器, 串口调试", "文本工具:"},
         u"烧写工具",
         u"串口调试",
         "x"},
        {"code page 936 that is valid UTF-8 too",
         alsoUtf8,
         {"系统: 学习", "实时: 专业"},
         u"系统",
         u"学习",
         "D:\\系统\\notepad.exe"},
        // Its last character is a lead byte of UTF-8 that the file ends before completing.
        {"code page 936 ending in half a UTF-8 sequence",
         "[S]\nk=\xE4\xB8",
         {"S: k"},
         u"S",
         u"k",
         "涓"},
        {"code page 936 ending inside a character",
         "[S]\nk=v\x81",
         {"S: k"},
         u"S",
         u"k",
         "v\uFFFD"},
        // 0x80 is the euro sign where a character starts, and ends the two-byte 亐 (81 80).
        {"code page 936's euro sign",
         "[\x80]\nk\x80=\x80 10\n[\x81\x80\x80]\n",
         {"€: k€", "亐€:"},
         u"€",
         u"k€",
         "€ 10"},
        {"UTF-8",
         "[烧写工具]\n下载器=/opt/工具/烧写器.sh\n",
         {"烧写工具: 下载器"},
         u"烧写工具",
         u"下载器",
         "/opt/工具/烧写器.sh"},
        {"UTF-8 with a byte-order mark",
         "\xEF\xBB\xBF[工具]\nk=Σ\n",
         {"工具: k"},
         u"工具",
         u"k",
         "Σ"},
        // Saved with a mark, then edited by a code page 936 program, or cut off.
        {"a byte-order mark and an invalid byte",
         "\xEF\xBB\xBF[工具]\n下载器=\xB9\xA4\n",
         {"工具: 下载器"},
         u"工具",
         u"下载器",
         "\uFFFD\uFFFD"},
        {"a byte-order mark and half a UTF-8 sequence",
         "\xEF\xBB\xBF[S]\nk=\xE4\xB8",
         {"S: k"},
         u"S",
         u"k",
         "\uFFFD\uFFFD"},
        {"UTF-16 little-endian",
         littleEndian,
         {"工具: 编辑", "空:"},
         u"工具",
         u"编辑",
         "D:\\工具\\a.exe"},
        {"UTF-16 big-endian with an odd final byte",
         bigEndian + "k",
         {"工具: 编辑", "空:"},
         u"工具",
         u"编辑",
         "D:\\工具\\a.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.bytes);
        EXPECT_EQ(Outline(m_ini), c.outline);
        EXPECT_EQ(m_ini.ReadString(QString::fromUtf16(c.section), QString::fromUtf16(c.key), {}),
                  c.value);
    }
}

TEST_F(IniFileTest, NamesMadeToCollideReadAsFastAsAny) {
    // "b<" and "a[" add the same to a hash that multiplies by 31 and adds each folded
    // character, so every name made of 16 such pairs would collide under it, whatever its seed.
    constexpr int kNames = 1 << 16;
    QByteArray text = "[S]\n";
    for (int name = 0; name < kNames; ++name) {
        for (int bit = 0; bit < 16; ++bit) {
            text += (name >> bit & 1) != 0 ? "b<" : "a[";
        }
        text += "=v\n";
    }
    Write(text);

    const auto start = std::chrono::steady_clock::now();
    const QList<IniSection> sections = m_ini.ReadSectionsAndKeys();
    const auto elapsed = std::chrono::steady_clock::now() - start;

    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections[0].keys.size(), kNames);
    EXPECT_EQ(sections[0].keys.last(), QString("b<").repeated(16));
    // Well under a second; some 40 s if every name collides.
    EXPECT_LT(elapsed, std::chrono::seconds(10));
}

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndIsNotCreated) {
    EXPECT_TRUE(Outline(m_ini).isEmpty());
    EXPECT_EQ(m_ini.ReadString("S", "k", "default"), "default");
    EXPECT_FALSE(QFile::exists(m_path));
}

TEST_F(IniFileTest, NameThatIsNoRegularFileReadsAsMissing) {
    // Opening a named pipe waits for a writer, and /dev/zero never ends: neither may be read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(m_dir.filePath("pipe.ini")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", m_dir.filePath("zero.ini")));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder.ini"));
    for (const char* name : {"pipe.ini", "zero.ini", "folder.ini"}) {
        SCOPED_TRACE(name);
        const TIniFile ini(m_dir.filePath(name));
        EXPECT_TRUE(Outline(ini).isEmpty());
        EXPECT_EQ(ini.ReadString("S", "k", "default"), "default");
    }
}

TEST_F(IniFileTest, EveryReadSeesTheFileAsItIsNow) {
    Write("[S]\nk=old\n");
    ASSERT_EQ(m_ini.ReadString("S", "k", {}), "old");

    Write("[S]\nk=new\nadded=1\n");
    EXPECT_EQ(m_ini.ReadString("S", "k", {}), "new");
    EXPECT_EQ(Outline(m_ini), QStringList({"S: k, added"}));

    Write("[S]\n");
    EXPECT_EQ(m_ini.ReadString("S", "k", "gone"), "gone");
}

TEST_F(IniFileTest, LongListsAreNotCut) {
    // Far beyond the 16 KiB that a fixed name buffer would hold.
    constexpr int kCount = 3000;
    QByteArray text = "[Many]\n";
    for (int i = 0; i < kCount; ++i) {
        text += "key" + QByteArray::number(i) + "=v" + QByteArray::number(i) + "\n";
    }
    for (int i = 0; i < kCount; ++i) {
        text += "[Section" + QByteArray::number(i) + "]\n";
    }
    Write(text);

    const QList<IniSection> sections = m_ini.ReadSectionsAndKeys();
    ASSERT_EQ(sections.size(), kCount + 1);
    EXPECT_EQ(sections.last().name, "Section2999");
    ASSERT_EQ(sections.first().keys.size(), kCount);
    EXPECT_EQ(sections.first().keys.last(), "key2999");
    EXPECT_EQ(m_ini.ReadString("Many", "key2999", {}), "v2999");
}

} // namespace
