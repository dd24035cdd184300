#pragma once

#include "serial/serial_port.h"
#include "win_types.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

// Report message of the protocol object: wParam 0..100 is a percentage,
// anything above (the protocol sends 255) means lParam holds a status code.
inline constexpr UINT WM_FLASH_STATUS = 0x0464; // WM_USER + 100
inline constexpr WPARAM StatusReport = 255;

// Where the protocol object sends its reports. SendFlashStatus returns only
// once the report has been shown.
class FlashStatusSink {
public:
    virtual ~FlashStatusSink() = default;
    virtual void SendFlashStatus(WPARAM wParam, LPARAM lParam) = 0;
};

// Pause of the calling thread in milliseconds.
using PauseFn = std::function<void(DWORD milliseconds)>;

class CFlashProtocol {
public:
    // Protocol bytes.
    static constexpr BYTE FrameStart = 'f';
    static constexpr BYTE Ack = '<';
    static constexpr BYTE FailByte = '=';
    static constexpr BYTE BootPrompt = ':';
    static constexpr BYTE Boot2Ready[2] = {';', '<'};
    static constexpr BYTE BaudConfirm = 'Z';
    static constexpr DWORD ResyncFillerLength = 140;
    static constexpr BYTE NoProgress = 101;
    static constexpr char CMD_SET_BAUD = 'A';
    static constexpr char CMD_ERASE = 'B';
    static constexpr char CMD_PROGRAM = 'C';
    static constexpr char CMD_READ = 'D';

    // Frame sizes: CRC, command letter, address and progress byte around at most one chunk of
    // data; the second-stage loader goes out in blocks.
    static constexpr DWORD FrameOverhead = 10;
    static constexpr DWORD ChunkSize = 128;
    static constexpr DWORD LoaderBlockSize = 256;

    // Results of Transact.
    static constexpr int Accepted = 0;
    static constexpr int Refused = 1;
    static constexpr int Resynchronised = 2;
    static constexpr int PortFailure = 3;

    // A silent device costs a pass about 4 s (pause plus read time-out); eight passes give an
    // unplugged device half a minute to come back before the operation gives up.
    static constexpr int ResyncPassLimit = 8;
    // Attempts at one erase block, program chunk or read chunk: a device that refuses the same
    // command ten times in a row will not take it, as established flashers conclude.
    static constexpr int CommandAttemptLimit = 10;

    explicit CFlashProtocol(std::unique_ptr<CSerialPort> port = std::make_unique<CSerialPort>(),
                            PauseFn pause = {});
    CFlashProtocol(const CFlashProtocol&) = delete;
    CFlashProtocol& operator=(const CFlashProtocol&) = delete;

    BOOL Attach(FlashStatusSink* window);

    static DWORD Crc32(const BYTE* bytes, DWORD n);
    static void BuildFrame(BYTE* buffer, char command, DWORD address, const BYTE* data, DWORD n,
                           BYTE progress);
    int Transact(const BYTE* bytes, DWORD n);
    BOOL SendRaw(const BYTE* bytes, DWORD n);

    BOOL Connect(std::string portName, const BYTE* boot2Image, BYTE boot2Blocks,
                 const BYTE* preamble, BYTE preambleLen);
    BOOL SwitchBaud(DWORD rate);

    BOOL Erase(DWORD length, DWORD address);
    BOOL Program(const BYTE* data, DWORD length, DWORD address);
    BOOL ReadBack(BYTE* destination, DWORD length, DWORD address);
    static BOOL IsBlank(const BYTE* data, DWORD length);

    // A request to stop, made on the dialog's thread and taken by the worker that runs.
    std::atomic<BOOL> m_bAbort{FALSE};
    // A connect holds the link; only the dialog's thread sets, clears and reads it.
    BOOL m_bBusy = FALSE;
    // The window is closing: a connect takes it also where it takes no stop request.
    std::atomic<BOOL> m_bClose{FALSE};
    FlashStatusSink* m_hNotifyWnd = nullptr;
    std::unique_ptr<CSerialPort> m_port;

private:
    // Holds in turn the start byte, the length byte, the longest frame (138 bytes) and the
    // longest answer (the 132-byte read reply).
    static constexpr DWORD WorkBufferSize = 140;
    using WorkBuffer = BYTE[WorkBufferSize];
    enum class Attempt { Done, Again, PortFailed };

    void Report(WPARAM wParam, LPARAM lParam);
    void Pause(DWORD milliseconds);
    BOOL WriteAndExpect(const BYTE* bytes, DWORD n, BYTE expected);
    BOOL RunCommand(WorkBuffer& buffer, char command, DWORD address, const BYTE* data, DWORD n,
                    BYTE progress);
    Attempt SendCommand(WorkBuffer& buffer, char command, DWORD address, const BYTE* data, DWORD n,
                        BYTE progress);

    PauseFn m_pause;
};
