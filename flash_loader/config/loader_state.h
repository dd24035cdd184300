#pragma once

#include "protocol/flash_protocol.h"
#include "text/file_text.h"
#include "win_types.h"

#include <array>
#include <memory>
#include <string>

// Table sizes fixed by the file formats: item.ini and config.ini list at most
// 100 entries, boot2.bin goes out as at most 255 blocks of 256 bytes (the
// block count is one byte on the wire), vmq.bin gives 34 bytes.
inline constexpr DWORD MaxModels = 100;
inline constexpr DWORD MaxRegions = 100;
inline constexpr DWORD MaxRegionNameBytes = 255;
inline constexpr DWORD Boot2BufferSize = 65536;
inline constexpr DWORD Boot2BlockSize = CFlashProtocol::LoaderBlockSize;
inline constexpr DWORD MaxBoot2Blocks = 255;
inline constexpr DWORD PreambleBufferSize = 256;
inline constexpr BYTE PreambleLength = 34;
inline constexpr DWORD PortCount = 9;

// Model names read from item.ini; a name's bytes are also its folder under cmd.
extern std::array<std::string, MaxModels> g_modelNames;
// The nine ports offered; root.bin's port byte and m_nPortSel index it.
extern const std::array<std::string, PortCount> g_portNames;

// What the loader keeps about its target: the saved selection, the model
// list, the regions and loader files of the model last loaded, and the link.
// Text read from the files keeps its bytes, which name the model folders too;
// it is decoded for showing as its file is encoded.
class CLoaderState {
public:
    explicit CLoaderState(std::unique_ptr<CSerialPort> port = std::make_unique<CSerialPort>(),
                          PauseFn pause = {});
    virtual ~CLoaderState();
    CLoaderState(const CLoaderState&) = delete;
    CLoaderState& operator=(const CLoaderState&) = delete;

    BOOL LoadSelection();
    BOOL SaveSelection();
    BOOL LoadModelList();
    // Each reads the file of model nModel: a worker passes the model it was
    // started for, which the selection may have left since.
    BOOL LoadRegionTable(BYTE nModel);
    BOOL LoadBoot2Image(BYTE nModel);
    BOOL LoadPreamble(BYTE nModel);
    // The region table, boot2.bin and (second model only) vmq.bin; on failure
    // the status line names the file.
    BOOL LoadTargetFiles(BYTE nModel);

    // Out-of-range saved indices fall back to the first model and "COM1".
    void ClampSelection();

    // "<prefix> .\cmd\<model>\<file>", the way the loader names a model's file.
    std::string ModelFileText(BYTE nModel, const char* prefix, const char* fileName) const;

    // The title, a model name and a region name for showing.
    QString TitleText() const;
    QString ModelNameText(DWORD nModel) const;
    QString RegionNameText(DWORD nRegion) const;

    std::string m_strTitle;
    DWORD m_nModelCount = 0;
    BYTE m_nRegionInit = 0;
    BYTE m_nPortSel = 0;
    BYTE m_nModelSel = 0;
    DWORD m_nRegionCount = 0;
    std::array<DWORD, MaxRegions> m_regionLength{};
    std::array<DWORD, MaxRegions> m_regionAddress{};
    std::array<std::string, MaxRegions> m_regionName;
    // How the text of item.ini and of the config.ini read last is encoded.
    TextEncoding m_modelListEncoding = TextEncoding::Utf8;
    TextEncoding m_regionTableEncoding = TextEncoding::Utf8;
    BYTE m_nBoot2Blocks = 0;
    std::array<BYTE, Boot2BufferSize> m_boot2Image{};
    BYTE m_nPreambleLen = 0;
    std::array<BYTE, PreambleBufferSize> m_preamble{};
    CFlashProtocol m_link;
    std::string m_strBaseDir;

protected:
    // The status line; text is UTF-8.
    virtual void SetStatusText(const std::string& text) = 0;

private:
    std::string CmdPath(const std::string& relative) const;
    std::string ModelFilePath(BYTE nModel, const char* fileName) const;
};
