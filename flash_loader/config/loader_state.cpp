/*
 * Loads what the dialog works with from the cmd folder: the saved selection, the model list, and
 * for one model its region table, loader image and preamble. LoadModelList has to come first,
 * because the names it puts in the shared g_modelNames form the paths of the model's files. Names
 * are kept as the bytes of the file, used unchanged in paths and decoded only for display, with
 * the encoding of the file they came from. The loaders fill the members directly, so a FALSE can
 * leave a table partly replaced.
 */
#include "config/loader_state.h"

#include "config/line_scan.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

std::array<std::string, MaxModels> g_modelNames;
const std::array<std::string, PortCount> g_portNames = {"COM1", "COM2", "COM3", "COM4", "COM5",
                                                        "COM6", "COM7", "COM8", "COM9"};

namespace {

// Opens an existing regular file; a folder of that name does not count.
bool OpenExisting(std::ifstream& file, const std::string& path, std::ios::openmode mode) {
    // Taking an error code keeps is_regular_file from throwing; a path that can't be examined
    // counts as not there.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    file.open(path, mode);
    return file.is_open();
}

// The lines of a text file, each without its LF or CR LF end, and the
// encoding in which its bytes are read (text/file_text.h). A file saved as
// UTF-8 by an editor may begin with a byte-order mark, which is no text.
class TextFileLines {
public:
    bool Open(const std::string& path) {
        std::ifstream file;
        if (!OpenExisting(file, path, std::ios::binary)) {
            return false;
        }
        m_bytes.assign(std::istreambuf_iterator<char>(file), {});
        const TextFormat format = EightBitTextFormat(m_bytes);
        m_encoding = format.encoding;
        // A view into m_bytes, so m_bytes must stay unchanged while lines are being read.
        m_rest = std::string_view(m_bytes).substr(format.markBytes);
        return true;
    }

    // False when no line is left. A CR that ends the file stays in its line.
    bool ReadLine(std::string& line) {
        if (m_rest.empty()) {
            return false;
        }
        // An LF at the very end starts no further line: "a\n" gives "a" and then false. An empty
        // line in the middle is returned as an empty string with true.
        const size_t end = m_rest.find('\n');
        line = m_rest.substr(0, end);
        if (end == std::string_view::npos) {
            m_rest = {};
            return true;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        m_rest.remove_prefix(end + 1);
        return true;
    }

    TextEncoding Encoding() const { return m_encoding; }

private:
    std::string m_bytes;
    std::string_view m_rest;
    TextEncoding m_encoding = TextEncoding::Utf8;
};

// Leaves the file back at its start, ready for the caller's read. The length is -1 if the position
// can't be told.
std::streamsize FileLength(std::ifstream& file) {
    file.seekg(0, std::ios::end);
    const std::streamsize length = file.tellg();
    file.seekg(0, std::ios::beg);
    return length;
}

} // namespace

CLoaderState::CLoaderState(std::unique_ptr<CSerialPort> port, PauseFn pause)
    : m_link(std::move(port), std::move(pause)) {}

CLoaderState::~CLoaderState() = default;

std::string CLoaderState::CmdPath(const std::string& relative) const {
    return m_strBaseDir + "/cmd/" + relative;
}

std::string CLoaderState::ModelFilePath(BYTE nModel, const char* fileName) const {
    return CmdPath(g_modelNames[nModel] + "/" + fileName);
}

std::string CLoaderState::ModelFileText(BYTE nModel, const char* prefix,
                                        const char* fileName) const {
    // For messages only: the name is decoded and written as UTF-8 with backslashes, whereas
    // ModelFilePath uses the raw bytes.
    return std::string(prefix) + " .\\cmd\\" + ModelNameText(nModel).toStdString() + "\\" +
           fileName;
}

QString CLoaderState::TitleText() const {
    return DecodeText(m_strTitle, m_modelListEncoding);
}

QString CLoaderState::ModelNameText(DWORD nModel) const {
    return DecodeText(g_modelNames[nModel], m_modelListEncoding);
}

QString CLoaderState::RegionNameText(DWORD nRegion) const {
    return DecodeText(m_regionName[nRegion], m_regionTableEncoding);
}

// A file that is empty or holds one byte still succeeds, and the selections without a byte keep
// their values. The range is not checked here; ClampSelection does that.
BOOL CLoaderState::LoadSelection() {
    std::ifstream file;
    if (!OpenExisting(file, CmdPath("root.bin"), std::ios::binary)) {
        return FALSE;
    }
    char byte = 0;
    if (file.get(byte)) {
        m_nModelSel = BYTE(byte);
        if (file.get(byte)) {
            m_nPortSel = BYTE(byte);
        }
    }
    return TRUE;
}

BOOL CLoaderState::SaveSelection() {
    std::ofstream file(CmdPath("root.bin"), std::ios::binary | std::ios::trunc);
    if (!file.is_open()) {
        return FALSE;
    }
    const char bytes[2] = {char(m_nModelSel), char(m_nPortSel)};
    file.write(bytes, sizeof bytes);
    // Closing flushes the buffer, so a write that fails only then is still seen by good().
    file.close();
    return file.good() ? TRUE : FALSE;
}

BOOL CLoaderState::LoadModelList() {
    TextFileLines file;
    if (!file.Open(CmdPath("item.ini"))) {
        return FALSE;
    }
    m_modelListEncoding = file.Encoding();
    // A line without a number leaves the count alone, so this 0 makes it an empty list, which
    // still returns TRUE.
    m_nModelCount = 0;
    std::string line;
    if (!file.ReadLine(m_strTitle) || !file.ReadLine(line)) {
        return FALSE;
    }
    if (ScanCount(line, MaxModels, m_nModelCount) == CountScan::Blank) {
        return FALSE;
    }
    // ScanCount has capped the count at MaxModels, so the index stays inside g_modelNames.
    for (DWORD i = 0; i < m_nModelCount; ++i) {
        if (!file.ReadLine(g_modelNames[i])) {
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CLoaderState::LoadRegionTable(BYTE nModel) {
    TextFileLines file;
    if (!file.Open(ModelFilePath(nModel, "config.ini"))) {
        return FALSE;
    }
    m_regionTableEncoding = file.Encoding();
    // As with the model list, a first line without a number gives an empty table and TRUE.
    m_nRegionCount = 0;
    std::string line;
    if (!file.ReadLine(line) || ScanCount(line, MaxRegions, m_nRegionCount) == CountScan::Blank) {
        return FALSE;
    }
    for (DWORD i = 0; i < m_nRegionCount; ++i) {
        RegionLine region;
        if (!file.ReadLine(line) || !ScanRegionLine(line, MaxRegionNameBytes, region)) {
            return FALSE;
        }
        m_regionName[i] = std::move(region.name);
        m_regionAddress[i] = region.address;
        m_regionLength[i] = region.length;
    }
    return TRUE;
}

BOOL CLoaderState::LoadBoot2Image(BYTE nModel) {
    std::ifstream file;
    if (!OpenExisting(file, ModelFilePath(nModel, "boot2.bin"), std::ios::binary)) {
        return FALSE;
    }
    // The file rarely fills its last block; the bytes after its end must be 0xFF.
    m_boot2Image.fill(0xFF);
    const std::streamsize length = FileLength(file);
    if (length <= 0 || length > std::streamsize(MaxBoot2Blocks * Boot2BlockSize)) {
        return FALSE;
    }
    if (!file.read(reinterpret_cast<char*>(m_boot2Image.data()), length)) {
        return FALSE;
    }
    // Rounds up: one byte more than a full block makes two blocks. Set only after the read has
    // succeeded.
    m_nBoot2Blocks = BYTE((length + Boot2BlockSize - 1) / Boot2BlockSize);
    return TRUE;
}

BOOL CLoaderState::LoadPreamble(BYTE nModel) {
    std::ifstream file;
    if (!OpenExisting(file, ModelFilePath(nModel, "vmq.bin"), std::ios::binary)) {
        return FALSE;
    }
    m_preamble.fill(0xFF);
    // The length counts modulo the buffer size, so a file longer by whole buffers passes too; only
    // its first PreambleLength bytes are read.
    if (FileLength(file) % PreambleBufferSize != PreambleLength) {
        return FALSE;
    }
    if (!file.read(reinterpret_cast<char*>(m_preamble.data()), PreambleLength)) {
        return FALSE;
    }
    m_nPreambleLen = PreambleLength;
    return TRUE;
}

// Stops at the first file that fails and shows its path, so the status names one file even if
// several are missing.
BOOL CLoaderState::LoadTargetFiles(BYTE nModel) {
    if (!LoadRegionTable(nModel)) {
        SetStatusText(ModelFileText(nModel, "打开配置文件出错", "config.ini"));
        return FALSE;
    }
    if (!LoadBoot2Image(nModel)) {
        SetStatusText(ModelFileText(nModel, "打开Boot2文件出错", "boot2.bin"));
        return FALSE;
    }
    // Clears the length left by a model loaded earlier, so that a model without a preamble doesn't
    // inherit it.
    m_nPreambleLen = 0;
    // Only the second model of the list takes a preamble.
    if (nModel == 1 && !LoadPreamble(nModel)) {
        SetStatusText(ModelFileText(nModel, "打开VMQ文件出错", "vmq.bin"));
        return FALSE;
    }
    return TRUE;
}

// Needs the model count, so it belongs after LoadModelList. An index equal to the count is already
// past the end and becomes 0; with an empty list the model is 0 as well.
void CLoaderState::ClampSelection() {
    if (m_nModelSel >= std::max<DWORD>(m_nModelCount, 1)) {
        m_nModelSel = 0;
    }
    if (m_nPortSel >= PortCount) {
        m_nPortSel = 0;
    }
}
