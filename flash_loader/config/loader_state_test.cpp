/*
 * Runs the loader's file handling against real files in a fresh temporary folder: a test writes
 * bytes under cmd, calls a load or save method and compares the fields, the global model names and
 * the recorded status lines. Model names double as folder names, so a test sets g_modelNames,
 * directly or through LoadModelList, before it reads a model's files. Most tests are tables of
 * rows run against one state object, so values left by an earlier row are either reset in the loop
 * or count as part of the check.
 */
#include "config/loader_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Lets a failed comparison print readable text. It must stay outside the unnamed namespace,
// because GoogleTest finds it by argument-dependent lookup in the namespace of QString, the global
// one.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Makes the abstract state usable and keeps the status lines in the order they were set, so a test
// can also prove that none or exactly one was shown.
class TestState : public CLoaderState {
public:
    std::vector<std::string> statusTexts;

protected:
    void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }
};

// Gives a test its own folder and state object, so no file or field carries over between tests.
class LoaderFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer and the
        // string afterwards holds the real path.
        std::string pattern = (fs::temp_directory_path() / "pelmora-config-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Assigned after the folder exists: had mkdtemp failed, m_dir would stay empty and
        // TearDown would have no folder to remove.
        m_dir = pattern;
        fs::create_directories(m_dir / "cmd");
        // The names are global and outlive the fixture, so entries of an earlier test would
        // otherwise still name folders here.
        g_modelNames.fill({});
        m_state = std::make_unique<TestState>();
        m_state->m_strBaseDir = m_dir.string();
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Replaces any earlier file of that name and creates the folders above it. Binary mode keeps
    // CR LF and odd bytes as given. The stream is a temporary, closed at the end of its statement,
    // so the bytes are on file before the loader opens it.
    void Write(const std::string& relative, const std::string& bytes) {
        const fs::path path = m_dir / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& relative) {
        std::ifstream file(m_dir / relative, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }
    // Model 0 is "M", model 1 is "N".
    static void NameModels() {
        // Sets the global table without an item.ini; the region, boot2 and preamble tests then
        // find their files under cmd/M and cmd/N.
        g_modelNames[0] = "M";
        g_modelNames[1] = "N";
    }

    fs::path m_dir;
    std::unique_ptr<TestState> m_state;
};

// Repeats a line with its line end, so Lines(100, "X") supplies exactly the 100 names that a full
// model list needs.
std::string Lines(int count, const std::string& line) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += line + "\n";
    }
    return text;
}

// The first byte is the model and the second the port. A short file is no error: one byte 05 gives
// model 5 and port 0, an empty file gives 0 and 0, and bytes after the second are ignored.
TEST_F(LoaderFiles, SelectionTakesTheFirstTwoBytes) {
    struct Row {
        std::string bytes;
        BYTE model, port;
    };
    const Row rows[] = {
        {std::string("\x03\x01", 2), 3, 1},
        {std::string("\x05", 1), 5, 0},
        {"", 0, 0},
        {std::string("\x02\x04\x09\x09", 4), 2, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes.size());
        Write("cmd/root.bin", row.bytes);
        // Without this reset, the port 1 loaded by the first row could still stand when the
        // one-byte file of the second row is read.
        m_state->m_nModelSel = 0;
        m_state->m_nPortSel = 0;
        EXPECT_TRUE(m_state->LoadSelection());
        EXPECT_EQ(m_state->m_nModelSel, row.model);
        EXPECT_EQ(m_state->m_nPortSel, row.port);
    }
}

// Covers a missing file and a folder standing where the file should be. The values 7 and 8 differ
// from the defaults, so a load that zeroed the fields before failing would show.
TEST_F(LoaderFiles, SelectionThatCannotBeOpenedChangesNothing) {
    m_state->m_nModelSel = 7;
    m_state->m_nPortSel = 8;
    EXPECT_FALSE(m_state->LoadSelection());
    fs::create_directories(m_dir / "cmd/root.bin");
    EXPECT_FALSE(m_state->LoadSelection());
    EXPECT_EQ(m_state->m_nModelSel, 7);
    EXPECT_EQ(m_state->m_nPortSel, 8);
}

TEST_F(LoaderFiles, SaveWritesExactlyTwoBytes) {
    // The old file is longer on purpose: a save that overwrote without truncating would leave its
    // tail behind and fail the exact comparison.
    Write("cmd/root.bin", "longer than two bytes");
    m_state->m_nModelSel = 4;
    m_state->m_nPortSel = 8;
    ASSERT_TRUE(m_state->SaveSelection());
    EXPECT_EQ(Read("cmd/root.bin"), std::string("\x04\x08", 2));
}

// First a folder blocks the file name, then cmd itself is gone; the second case shows that saving
// does not create the missing folder.
TEST_F(LoaderFiles, SaveFailsWhereTheFileCannotBeWritten) {
    fs::create_directories(m_dir / "cmd/root.bin");
    EXPECT_FALSE(m_state->SaveSelection());
    fs::remove_all(m_dir / "cmd");
    EXPECT_FALSE(m_state->SaveSelection());
}

// The file is a title line, a count line and one name per line. The loader takes as many names as
// the count says, at most 100, and returns FALSE when lines run out. The count stays set on such a
// failure: "T\n3\nA\nB\n" fails but leaves 3, with A and B already stored.
TEST_F(LoaderFiles, ModelList) {
    struct Row {
        const char* what;
        std::string text;
        BOOL result;
        std::string title;
        DWORD count;
        std::vector<std::string> names;
    };
    // An unreadable count must give 0 even after a failure: the row with an empty count line
    // follows one that left 3, and nothing in the loop resets the count. A count line starting
    // with a letter is a valid 0, while a blank one is an error. The limit applies before the
    // names are read, so 150 with 100 names succeeds and 150 with 99 fails.
    const Row rows[] = {
        {"CR LF lines, extra names never read",
         "Title\r\n2\r\nA\r\nB\r\nC\r\n",
         TRUE,
         "Title",
         2,
         {"A", "B", ""}},
        {"blanks kept, last line without end", "  T \n2\n\nB", TRUE, "  T ", 2, {"", "B"}},
        {"count with blanks, sign and text", "T\n \t+2 models\nA\nB\n", TRUE, "T", 2, {"A", "B"}},
        {"lone CR stays in the line", "T\r\n1\r\nA\r", TRUE, "T", 1, {"A\r"}},
        {"count 0", "T\n0\n", TRUE, "T", 0, {}},
        {"byte-order mark before the title", "\xEF\xBB\xBFT\n1\nA\n", TRUE, "T", 1, {"A"}},
        {"title of two bytes only", "\xEF\xBB\n1\nA\n", TRUE, "\xEF\xBB", 1, {"A"}},
        {"count beginning with a letter", "T\nx2\nA\n", TRUE, "T", 0, {}},
        {"fewer names than the count", "T\n3\nA\nB\n", FALSE, "T", 3, {"A", "B"}},
        {"empty count line", "T\n\nA\n", FALSE, "T", 0, {}},
        {"blank count line", "T\n \t \nA\n", FALSE, "T", 0, {}},
        {"no count line", "T\n", FALSE, "T", 0, {}},
        {"no title line", "", FALSE, "", 0, {}},
        {"count above 100 reads 100", "T\n150\n" + Lines(100, "X"), TRUE, "T", 100, {"X"}},
        {"negative count reads 100", "T\n-1\n" + Lines(100, "X"), TRUE, "T", 100, {"X"}},
        {"huge count reads 100",
         "T\n99999999999999999999\n" + Lines(100, "X"),
         TRUE,
         "T",
         100,
         {"X"}},
        {"count above 100 with too few names", "T\n150\n" + Lines(99, "X"), FALSE, "T", 100, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The first row expects entry 2 to be empty, which proves that "C" was not read only if
        // the table starts empty.
        g_modelNames.fill({});
        m_state->m_strTitle.clear();
        Write("cmd/item.ini", row.text);
        EXPECT_EQ(m_state->LoadModelList(), row.result);
        EXPECT_EQ(m_state->m_strTitle, row.title);
        EXPECT_EQ(m_state->m_nModelCount, row.count);
        // Compares just the names a row lists, so the rows with 100 names check the first entry
        // and rely on the count for the rest.
        for (size_t i = 0; i < row.names.size(); ++i) {
            EXPECT_EQ(g_modelNames[i], row.names[i]) << "entry " << i;
        }
    }
}

// Unlike an unreadable count, which resets it to 0, a file that cannot be opened leaves the old
// count of 5.
TEST_F(LoaderFiles, ModelListThatCannotBeOpenedChangesNothing) {
    m_state->m_nModelCount = 5;
    EXPECT_FALSE(m_state->LoadModelList());
    EXPECT_EQ(m_state->m_nModelCount, 5u);
}

// A region line is name, address, length, with both numbers hexadecimal whether or not 0x precedes
// them: "app,10000,F0000" gives address 0x10000. The count stays set when a region line is bad, so
// a caller must go by the result and not by m_nRegionCount.
TEST_F(LoaderFiles, RegionTable) {
    struct Region {
        std::string name;
        DWORD address, length;
    };
    struct Row {
        const char* what;
        std::string text;
        BOOL result;
        DWORD count;
        std::vector<Region> regions;
    };
    // Sits exactly at MaxRegionNameBytes; the last row adds one more n and must fail rather than
    // be cut.
    const std::string name255(255, 'n');
    // Blanks are taken after a comma but not before one: they join the name ahead of the first
    // comma and spoil the line ahead of the second. The byte-order mark is a literal of its own
    // because in "\xBF1" the digit would become part of the escape.
    const Row rows[] = {
        {"with and without blanks and 0x",
         "2\r\nboot, 0x0, 0x10000\r\napp,10000,F0000\r\n",
         TRUE,
         2,
         {{"boot", 0, 0x10000}, {"app", 0x10000, 0xF0000}}},
        {"blanks before the comma belong to the name, text after the length is ignored",
         "1\n data ,\t0X2000A,  0Xff trailing\n",
         TRUE,
         1,
         {{" data ", 0x2000A, 0xFF}}},
        {"empty lines after the counted ones are never read",
         "1\nA, 0, 10\n\n\n",
         TRUE,
         1,
         {{"A", 0, 0x10}}},
        {"largest numbers",
         "1\nA, FFFFFFFF, 0xffffffff\n",
         TRUE,
         1,
         {{"A", 0xFFFFFFFF, 0xFFFFFFFF}}},
        {"name of 255 bytes", "1\n" + name255 + ", 1, 2\n", TRUE, 1, {{name255, 1, 2}}},
        {"count 0", "0\n", TRUE, 0, {}},
        {"byte-order mark before the count",
         "\xEF\xBB\xBF"
         "1\nA, 0, 10\n",
         TRUE,
         1,
         {{"A", 0, 0x10}}},
        {"count beginning with a letter", "none\nA, 0, 10\n", TRUE, 0, {}},
        {"empty line among the counted ones", "2\nA, 0, 10\n\nB, 0, 10\n", FALSE, 2, {}},
        {"fewer lines than the count", "2\nA, 0, 10\n", FALSE, 2, {}},
        {"empty count line", "\nA, 0, 10\n", FALSE, 0, {}},
        {"empty file", "", FALSE, 0, {}},
        {"no name", "1\n, 0, 10\n", FALSE, 1, {}},
        {"no length", "1\nA, 0\n", FALSE, 1, {}},
        {"no numbers", "1\nA\n", FALSE, 1, {}},
        {"address not hexadecimal", "1\nA, zz, 10\n", FALSE, 1, {}},
        {"blank before the second comma", "1\nA, 0 , 10\n", FALSE, 1, {}},
        {"number beyond 32 bits", "1\nA, 100000000, 10\n", FALSE, 1, {}},
        {"name of 256 bytes", "1\n" + name255 + "n, 1, 2\n", FALSE, 1, {}},
    };
    NameModels();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Write("cmd/M/config.ini", row.text);
        EXPECT_EQ(m_state->LoadRegionTable(0), row.result);
        EXPECT_EQ(m_state->m_nRegionCount, row.count);
        // Failing rows list no regions, so what a failed load leaves in the three arrays is not
        // pinned down here.
        for (size_t i = 0; i < row.regions.size(); ++i) {
            EXPECT_EQ(m_state->m_regionName[i], row.regions[i].name);
            EXPECT_EQ(m_state->m_regionAddress[i], row.regions[i].address);
            EXPECT_EQ(m_state->m_regionLength[i], row.regions[i].length);
        }
    }
}

TEST_F(LoaderFiles, RegionTableOfTheGivenModel) {
    NameModels();
    // The selection does not decide whose file is read.
    m_state->m_nModelSel = 0;
    // Both models get a valid table, so reading the selected model's file instead would succeed
    // too and only the region name gives it away.
    Write("cmd/M/config.ini", "1\nfromM, 0, 1\n");
    Write("cmd/N/config.ini", "1\nfromN, 0, 1\n");
    ASSERT_TRUE(m_state->LoadRegionTable(1));
    EXPECT_EQ(m_state->m_regionName[0], "fromN");
}

// The block count is the size divided by 256, rounded up: 257 bytes make 2 blocks and 65280 make
// 255. One byte more would need 256 blocks, which a BYTE cannot hold, so 65281 fails although it
// would fit the buffer. An empty file fails as well.
TEST_F(LoaderFiles, Boot2ImageSizes) {
    struct Row {
        size_t size;
        BOOL result;
        BYTE blocks;
    };
    const Row rows[] = {
        {1, TRUE, 1},  {256, TRUE, 1},    {257, TRUE, 2},    {65280, TRUE, 255},
        {0, FALSE, 7}, {65281, FALSE, 7}, {65536, FALSE, 7}, {65537, FALSE, 7},
    };
    NameModels();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        Write("cmd/M/boot2.bin", std::string(row.size, '\x5A'));
        // A marker that no accepted size produces, so a failed load is seen to leave the old block
        // count alone.
        m_state->m_nBoot2Blocks = 7;
        // Zeros make the loader's own fill visible: it must set the rest of the buffer to 0xFF,
        // which also pads the last block.
        m_state->m_boot2Image.fill(0);
        EXPECT_EQ(m_state->LoadBoot2Image(0), row.result);
        EXPECT_EQ(m_state->m_nBoot2Blocks, row.blocks);
        // After a failure no file byte may remain, not even from a file that is too long; the
        // whole buffer is expected to be 0xFF.
        const size_t loaded = row.result ? row.size : 0;
        for (size_t i = 0; i < Boot2BufferSize; ++i) {
            // ASSERT stops at the first wrong byte, where EXPECT could print thousands of
            // failures.
            ASSERT_EQ(m_state->m_boot2Image[i], i < loaded ? 0x5A : 0xFF) << "byte " << i;
        }
    }
}

// The length counts modulo 256: 290 is 256 + 34 and 546 is 512 + 34, so both pass as 34, while 33
// and 35 fail. Whatever the size, at most the first 34 bytes are kept.
TEST_F(LoaderFiles, PreambleLengths) {
    struct Row {
        size_t size;
        BOOL result;
    };
    const Row rows[] = {{34, TRUE}, {290, TRUE}, {546, TRUE}, {33, FALSE}, {35, FALSE}, {0, FALSE}};
    NameModels();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        std::string bytes;
        for (size_t i = 0; i < row.size; ++i) {
            // Each position has its own value up to 255, so a shifted copy, or file bytes from 34
            // onward slipping into the buffer, would be noticed.
            bytes += char(i);
        }
        Write("cmd/N/vmq.bin", bytes);
        m_state->m_preamble.fill(0);
        EXPECT_EQ(m_state->LoadPreamble(1), row.result);
        for (size_t i = 0; i < PreambleBufferSize; ++i) {
            const BYTE expected = row.result && i < PreambleLength ? BYTE(i) : BYTE(0xFF);
            ASSERT_EQ(m_state->m_preamble[i], expected) << "byte " << i;
        }
    }
}

// Each file is decoded as a whole: a line alone could pass for another encoding.
TEST_F(LoaderFiles, TextsAreDecodedAsTheirFileIsEncoded) {
    struct Row {
        const char* what;
        std::string itemIni;
        std::string configIni;
        QString title, model, region;
    };
    // In the first row the telling characters stand on lines that are not compared, the second
    // model and the second region, so decoding a shown line by itself could go wrong. The last row
    // expects repeated marks to be dropped, and an invalid byte in a marked file to become U+FFFD
    // instead of switching the file to code page 936.
    const Row rows[] = {
        // A title of two-byte characters alone is also valid code page 936.
        {"UTF-8 without a mark", "Прошивка\n2\nM\n烧写器\n", "2\nΣ, 0, 1\n烧写, 1, 1\n", "Прошивка",
         "M", "Σ"},
        {"code page 936 that is valid UTF-8 too", "\xCF\xB5\xCD\xB3\n1\nM\n",
         "1\n\xCA\xB5\xCA\xB1, 0, 1\n", "系统", "M", "实时"},
        {"UTF-8 marks with an invalid byte", "\xEF\xBB\xBF\xEF\xBB\xBFПрошивка\n1\nM\n",
         "\xEF\xBB\xBF"
         "1\nA\xFF, 0, 1\n",
         "Прошивка", "M", "A\uFFFD"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Write("cmd/item.ini", row.itemIni);
        Write("cmd/M/config.ini", row.configIni);
        // Must come before LoadRegionTable: this test does not call NameModels, so the folder name
        // M comes from the item.ini just read.
        ASSERT_TRUE(m_state->LoadModelList());
        ASSERT_TRUE(m_state->LoadRegionTable(0));
        EXPECT_EQ(m_state->TitleText(), row.title);
        EXPECT_EQ(m_state->ModelNameText(0), row.model);
        EXPECT_EQ(m_state->RegionNameText(0), row.region);
    }
}

TEST_F(LoaderFiles, TargetFilesNameTheFirstMissingOne) {
    struct Row {
        const char* what;
        BYTE model;
        std::vector<std::string> files;
        std::string status;
    };
    // Files are tried in the order config.ini, boot2.bin, vmq.bin, and a row supplies those before
    // the one that must be reported. The expected text has backslashes, as it is meant for showing
    // and is not the path opened.
    const Row rows[] = {
        {"nothing there", 0, {}, "打开配置文件出错 .\\cmd\\M\\config.ini"},
        {"no boot2.bin", 0, {"config.ini"}, "打开Boot2文件出错 .\\cmd\\M\\boot2.bin"},
        {"second model without vmq.bin",
         1,
         {"config.ini", "boot2.bin"},
         "打开VMQ文件出错 .\\cmd\\N\\vmq.bin"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Removes the files of the row before, which could otherwise satisfy a load that is meant
        // to fail.
        fs::remove_all(m_dir / "cmd");
        NameModels();
        for (const std::string& file : row.files) {
            Write("cmd/" + g_modelNames[row.model] + "/" + file,
                  file == "config.ini" ? "1\nA, 0, 10\n" : "x");
        }
        m_state->statusTexts.clear();
        EXPECT_FALSE(m_state->LoadTargetFiles(row.model));
        // Comparing the whole list also proves that loading stops at the first failure: with
        // nothing there, boot2.bin is not reported as well.
        EXPECT_EQ(m_state->statusTexts, std::vector<std::string>{row.status});
    }
}

TEST_F(LoaderFiles, PreambleOnlyForTheSecondModel) {
    for (const char* model : {"M", "N"}) {
        Write(std::string("cmd/") + model + "/config.ini", "1\nA, 0, 10\n");
        Write(std::string("cmd/") + model + "/boot2.bin", "boot");
    }
    Write("cmd/N/vmq.bin", std::string(34, 'v'));
    NameModels();
    // The second model goes first so that a preamble length of 34 is in place; loading the first
    // model must then bring it back to 0.
    ASSERT_TRUE(m_state->LoadTargetFiles(1));
    EXPECT_EQ(m_state->m_nPreambleLen, PreambleLength);

    // The first model neither needs vmq.bin nor sends the earlier preamble.
    ASSERT_TRUE(m_state->LoadTargetFiles(0));
    EXPECT_EQ(m_state->m_nPreambleLen, 0);
    EXPECT_TRUE(m_state->statusTexts.empty());
}

// The two indices are judged separately: with 100 models, model 99 stays while port 255 becomes 0.
// The highest valid port is 8, one below PortCount, and the model limit is the loaded count, so 4
// of 4 falls back. With no models the selection is still 0, which then names no entry.
TEST(Selection, OutOfRangeIndicesFallBackToTheFirstEntry) {
    struct Row {
        BYTE model, port;
        DWORD modelCount;
        BYTE expectedModel, expectedPort;
    };
    const Row rows[] = {
        {3, 8, 4, 3, 8},     {4, 9, 4, 0, 0}, {99, 255, 100, 99, 0},
        {200, 0, 100, 0, 0}, {0, 2, 0, 0, 2},
    };
    for (const Row& row : rows) {
        TestState state;
        state.m_nModelSel = row.model;
        state.m_nPortSel = row.port;
        state.m_nModelCount = row.modelCount;
        state.ClampSelection();
        EXPECT_EQ(state.m_nModelSel, row.expectedModel);
        EXPECT_EQ(state.m_nPortSel, row.expectedPort);
    }
}

} // namespace
