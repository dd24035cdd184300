#pragma once

#include "win_types.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

// The loader's one serial line: raw 8N1, no flow control, held exclusively.
// The operations are virtual so that tests can put a fake line in its place.
// Every write ends: it fails once its bytes are overdue by more than their own line time plus a
// second, and a write that has fallen behind the line by more than a USB adapter's latency gives
// way to the owner's stop request. A line that hangs up (an unplugged adapter) is closed at the
// first sign, and every later call fails as on a closed port until the next Open. DTR and RTS go
// back at every Open to the state SetDtr and SetRts last set them to.
class CSerialPort {
public:
    // Results of Read.
    static constexpr int ReadOk = 0;
    static constexpr int ReadTimeout = 258;
    static constexpr int ReadError = -1;

    CSerialPort();
    virtual ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // "COM1".."COM9": $PELMORA_COMn when set, otherwise /dev/ttyS(n-1).
    static std::string DevicePath(const std::string& portName);
    // How long the bytes take on a line at that rate (8N1); zero at rate 0.
    static std::chrono::steady_clock::duration LineTime(std::uint64_t bytes, DWORD baudRate);

    // The flag whose TRUE asks a write that has fallen behind to give up; none by default.
    void SetStopRequest(const std::atomic<BOOL>* pbStop);

    virtual BOOL Open(std::string portName, DWORD baudRate);
    virtual BOOL SetBaudRate(DWORD baudRate);
    virtual BOOL SetReadTimeout(DWORD milliseconds);
    virtual int Read(BYTE* buffer, DWORD n);
    // Drops unread input first and returns once the bytes have left; FALSE when they did not
    // leave in time or a stop request came while the write was behind.
    virtual BOOL Write(const BYTE* bytes, DWORD n);
    // Throws away unread input and unsent output.
    virtual BOOL Discard();
    virtual BOOL SetDtr(BOOL on);
    virtual BOOL SetRts(BOOL on);

    int m_hComm = -1; // file descriptor; -1 while no port is open

protected:
    // The driver calls that tests replace: a pseudo-terminal always reports an empty output
    // queue and has no modem lines.
    // Bytes the driver still holds for sending; -1 with errno set when it cannot tell.
    virtual int OutputQueued();
    // Raises or drops one modem line (TIOCM_DTR or TIOCM_RTS) of the open port.
    virtual bool SwitchModemLine(int line, bool on);
    // The line rate last set; 0 while no port is open.
    DWORD LineRate() const { return m_dwBaudRate; }

private:
    void CloseLocked();
    void CloseHungUp();
    // FALSE, after closing the port when the error shows that the line has hung up.
    BOOL Fail(int error);
    BOOL FailLocked(int error);
    BOOL SetModemLine(int line, BOOL on, std::optional<bool>& remembered);

    // Held by every change of the line settings and by opening and closing the descriptor: the
    // DTR and RTS boxes act from the dialog's thread while a worker may be switching the rate.
    std::mutex m_settingsMutex;
    DWORD m_readTimeoutMs = 0;
    DWORD m_dwBaudRate = 0; // the line rate last set; times the writes
    const std::atomic<BOOL>* m_pbStop = nullptr;
    // The state that SetDtr and SetRts last set each line to; none while no call has set it.
    std::optional<bool> m_dtrSet;
    std::optional<bool> m_rtsSet;
};
