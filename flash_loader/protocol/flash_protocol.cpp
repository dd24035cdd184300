/*
 * Provides the link layer beneath the flash commands: checksum, frame building, the one-byte
 * handshake and recovery from silence. Transact writes some bytes, waits for one byte of answer
 * and turns the outcome into a result code on which callers decide whether to go on, start over or
 * give up. The stop flag is shared with the port, so it can end a held-up write as well as the
 * resync loop.
 */
#include "protocol/flash_protocol.h"

#include "protocol/big_endian.h"

#include <array>
#include <chrono>
#include <thread>

namespace {

// After the filler the device is given a second to finish whatever it was doing and answer.
constexpr DWORD ResyncPauseMs = 1000;

// Entry i is the register after the eight bits of i are shifted out at the top; entry 1 is thus
// the polynomial itself.
constexpr std::array<DWORD, 256> MakeCrcTable() {
    constexpr DWORD polynomial = 0x04C11DB7;
    std::array<DWORD, 256> table{};
    for (DWORD i = 0; i < 256; ++i) {
        DWORD reg = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            reg = (reg & 0x80000000u) ? (reg << 1) ^ polynomial : reg << 1;
        }
        table[i] = reg;
    }
    return table;
}

constexpr std::array<DWORD, 256> CrcTable = MakeCrcTable();

} // namespace

CFlashProtocol::CFlashProtocol(std::unique_ptr<CSerialPort> port, PauseFn pause)
    : m_port(std::move(port)), m_pause(std::move(pause)) {
    // A write held up by a device that stopped reading ends on the same request as a connect.
    m_port->SetStopRequest(&m_bAbort);
}

// The sink is not owned and must outlive its use here; null turns reports off.
BOOL CFlashProtocol::Attach(FlashStatusSink* window) {
    m_bBusy = FALSE;
    m_hNotifyWnd = window;
    return TRUE;
}

// Starts from all ones and works from the top bit down, with no final inversion: zero bytes give
// 0xFFFFFFFF.
DWORD CFlashProtocol::Crc32(const BYTE* bytes, DWORD n) {
    DWORD reg = 0xFFFFFFFF;
    for (DWORD k = 0; k < n; ++k) {
        reg = (reg << 8) ^ CrcTable[(reg >> 24) ^ bytes[k]];
    }
    return reg;
}

// The buffer needs 10 + n bytes. The CRC goes in last because it covers the command, address, data
// and progress: 1 + 4 + n + 1 bytes.
void CFlashProtocol::BuildFrame(BYTE* buffer, char command, DWORD address, const BYTE* data,
                                DWORD n, BYTE progress) {
    buffer[4] = static_cast<BYTE>(command);
    PutBigEndian(buffer + 5, address);
    if (command == CMD_PROGRAM) {
        std::copy(data, data + n, buffer + 9);
    }
    buffer[9 + n] = progress;
    PutBigEndian(buffer, Crc32(buffer + 4, n + 6));
}

// On silence it sends zero filler, longer than the longest frame, until a byte comes back. That
// byte's value is ignored, and Resynchronised means the original bytes were not acknowledged.
int CFlashProtocol::Transact(const BYTE* bytes, DWORD n) {
    if (!m_port->Write(bytes, n)) {
        return PortFailure;
    }
    BYTE answer = 0;
    switch (m_port->Read(&answer, 1)) {
    case CSerialPort::ReadOk:
        return answer == Ack ? Accepted : Refused;
    case CSerialPort::ReadError:
        return PortFailure;
    default:
        break;
    }
    std::array<BYTE, ResyncFillerLength> filler;
    for (int pass = 0; pass < ResyncPassLimit; ++pass) {
        if (m_bAbort) {
            return PortFailure;
        }
        filler.fill(0);
        if (!m_port->Write(filler.data(), ResyncFillerLength)) {
            return PortFailure;
        }
        Pause(ResyncPauseMs);
        switch (m_port->Read(&answer, 1)) {
        case CSerialPort::ReadOk:
            return Resynchronised;
        case CSerialPort::ReadError:
            return PortFailure;
        default:
            break;
        }
    }
    return PortFailure;
}

BOOL CFlashProtocol::SendRaw(const BYTE* bytes, DWORD n) {
    return m_port->Write(bytes, n) ? TRUE : FALSE;
}

void CFlashProtocol::Report(WPARAM wParam, LPARAM lParam) {
    if (m_hNotifyWnd) {
        m_hNotifyWnd->SendFlashStatus(wParam, lParam);
    }
}

void CFlashProtocol::Pause(DWORD milliseconds) {
    if (m_pause) {
        m_pause(milliseconds);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}
