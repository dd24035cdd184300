#include "ini/ini_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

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

    EXPECT_EQ(m_ini.ReadSections(), QStringList({"B", "烧写工具", "A", "Empty"}));
    EXPECT_EQ(m_ini.ReadSection("B"), QStringList({"zeta", "alpha"}));
    EXPECT_EQ(m_ini.ReadSection("烧写工具"), QStringList({"下载器"}));
    EXPECT_EQ(m_ini.ReadString("烧写工具", "下载器", {}), "/opt/x");
    EXPECT_TRUE(m_ini.ReadSection("Empty").isEmpty());
    EXPECT_TRUE(m_ini.ReadSection("Missing").isEmpty());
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
        EXPECT_EQ(m_ini.ReadSection("S"), QStringList({"k"}));
        EXPECT_EQ(m_ini.ReadString("S", "k", "default"), c.value);
    }
}

TEST_F(IniFileTest, SectionHeadersAreTrimmed) {
    Write("[ Spaced ]\n[NoClose\n[a]trailing\n[]\n");
    EXPECT_EQ(m_ini.ReadSections(), QStringList({"Spaced", "NoClose", "a", ""}));
}

TEST_F(IniFileTest, NamesIgnoreCaseAndTheFirstOfRepeatedNamesWins) {
    Write("[Tools]\nEditor=first\nEDITOR=second\n[tools]\nEditor=third\nother=4\n[H]\n");

    EXPECT_EQ(m_ini.ReadSections(), QStringList({"Tools", "H"}));
    EXPECT_EQ(m_ini.ReadSection("TOOLS"), QStringList({"Editor"}));
    EXPECT_EQ(m_ini.ReadString("tOoLs", "editor", {}), "first");
    EXPECT_EQ(m_ini.ReadString("Tools", "other", "default"), "default");
}

TEST_F(IniFileTest, SkipsCommentsAndLinesThatAreNoKeys) {
    Write("; heading\nbefore=x\n[S]\n  ;k=commented\nno equals sign\n=no key\nk=v\n");

    EXPECT_EQ(m_ini.ReadSections(), QStringList({"S"}));
    EXPECT_EQ(m_ini.ReadSection("S"), QStringList({"k"}));
    EXPECT_EQ(m_ini.ReadString("S", "k", {}), "v");
}

TEST_F(IniFileTest, ReadsCrLfLinesAndSkipsAByteOrderMark) {
    Write("\xEF\xBB\xBF[S]\r\nk = v \r\n[T]\r\n");

    EXPECT_EQ(m_ini.ReadSections(), QStringList({"S", "T"}));
    EXPECT_EQ(m_ini.ReadString("S", "k", {}), "v");
}

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndIsNotCreated) {
    EXPECT_TRUE(m_ini.ReadSections().isEmpty());
    EXPECT_TRUE(m_ini.ReadSection("S").isEmpty());
    EXPECT_EQ(m_ini.ReadString("S", "k", "default"), "default");
    EXPECT_FALSE(QFile::exists(m_path));
}

TEST_F(IniFileTest, EveryReadSeesTheFileAsItIsNow) {
    Write("[S]\nk=old\n");
    ASSERT_EQ(m_ini.ReadString("S", "k", {}), "old");

    Write("[S]\nk=new\nadded=1\n");
    EXPECT_EQ(m_ini.ReadString("S", "k", {}), "new");
    EXPECT_EQ(m_ini.ReadSection("S"), QStringList({"k", "added"}));

    Write("[S]\n");
    EXPECT_EQ(m_ini.ReadString("S", "k", "gone"), "gone");
}

TEST_F(IniFileTest, LongListsAreNotCut) {
    // Far beyond the 16 KiB that a fixed name buffer would hold.
    constexpr int kCount = 3000;
    QByteArray text = "[Many]\n";
    for (int i = 0; i < kCount; ++i) {
        text += "key" + QByteArray::number(i) + "=v\n";
    }
    for (int i = 0; i < kCount; ++i) {
        text += "[Section" + QByteArray::number(i) + "]\n";
    }
    Write(text);

    const QStringList sections = m_ini.ReadSections();
    ASSERT_EQ(sections.size(), kCount + 1);
    EXPECT_EQ(sections.last(), "Section2999");
    const QStringList keys = m_ini.ReadSection("Many");
    ASSERT_EQ(keys.size(), kCount);
    EXPECT_EQ(keys.last(), "key2999");
}

} // namespace
