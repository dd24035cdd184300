/*
 * Erases, programs and reads back flash by cutting a range into erase blocks or chunks of up to
 * 128 bytes. Erase, Program and ReadBack hand their commands to RunCommand, which repeats them
 * through SendCommand; that runs the handshake with Transact and judges the answer. One work
 * buffer holds both the outgoing frame and the incoming answer, so an answer must be used before
 * the next command. Progress goes to the device inside the frame and to the sink through Report.
 */
#include "protocol/big_endian.h"
#include "protocol/erase_block.h"
#include "protocol/flash_protocol.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr DWORD ReadReplyLength = 4 + CFlashProtocol::ChunkSize;
constexpr DWORD SectorMask = 0xFFFFF000; // erase and program start on a 4 KB boundary
constexpr DWORD EraseEnd = 20;           // erase covers 0..20 %, programming 20..100 %
constexpr DWORD ProgramSpan = 80;
constexpr DWORD ReadSpan = 100;
// Frames carry 32-bit addresses: a range must end within them.
constexpr std::uint64_t AddressSpace = 1ull << 32;

// The progress byte of a command: its percentage, or NoProgress when that is already shown.
BYTE ProgressByte(DWORD percent, DWORD lastReported) {
    return percent == lastReported ? CFlashProtocol::NoProgress : static_cast<BYTE>(percent);
}

} // namespace

// Makes one attempt: start byte, length byte, frame, where a step goes out only if the one before
// it was accepted. A refusal or a resynchronisation gives Again, since the handshake must restart
// at the start byte. The length byte counts the whole frame: 10 for an erase, 138 for a full
// program chunk.
CFlashProtocol::Attempt CFlashProtocol::SendCommand(WorkBuffer& buffer, char command, DWORD address,
                                                    const BYTE* data, DWORD n, BYTE progress) {
    buffer[0] = FrameStart;
    int step = Transact(buffer, 1);
    if (step == Accepted) {
        buffer[0] = static_cast<BYTE>(FrameOverhead + n);
        step = Transact(buffer, 1);
    }
    if (step == Accepted) {
        BuildFrame(buffer, command, address, data, n, progress);
        step = Transact(buffer, FrameOverhead + n);
    }
    if (step == PortFailure) {
        return Attempt::PortFailed;
    }
    if (step != Accepted) {
        return Attempt::Again;
    }
    const DWORD answerLength = command == CMD_READ ? ReadReplyLength : 1;
    switch (m_port->Read(buffer, answerLength)) {
    case CSerialPort::ReadOk:
        break;
    case CSerialPort::ReadError:
        return Attempt::PortFailed;
    default:
        return Attempt::Again;
    }
    // The reply holds a big-endian CRC in its first 4 bytes and 128 data bytes after it, which
    // stay in the buffer for ReadBack.
    if (command == CMD_READ) {
        return Crc32(buffer + 4, ChunkSize) == GetBigEndian(buffer) ? Attempt::Done
                                                                    : Attempt::Again;
    }
    return buffer[0] == FailByte ? Attempt::Again : Attempt::Done;
}

// The stop request is looked at before each attempt, the first included. A port failure ends the
// command at once; the other failures use up attempts.
BOOL CFlashProtocol::RunCommand(WorkBuffer& buffer, char command, DWORD address, const BYTE* data,
                                DWORD n, BYTE progress) {
    for (int attempt = 0; attempt < CommandAttemptLimit; ++attempt) {
        if (m_bAbort) {
            return FALSE;
        }
        switch (SendCommand(buffer, command, address, data, n, progress)) {
        case Attempt::Done:
            return TRUE;
        case Attempt::PortFailed:
            return FALSE;
        case Attempt::Again:
            break;
        }
    }
    return FALSE;
}

// The length counts from the rounded-down address: 0x1000 at 0x10800 covers 0x10000 to 0x11000,
// which takes one 64 KB block. A zero length skips the loop, and with it the division, and reports
// 0 and 20.
BOOL CFlashProtocol::Erase(DWORD length, DWORD address) {
    const std::uint64_t start = address & SectorMask;
    const std::uint64_t end = start + length;
    if (end > AddressSpace) {
        return FALSE;
    }
    WorkBuffer buffer;
    DWORD last = 0;
    Report(last, 0);
    for (std::uint64_t block = start; block < end;) {
        // Needs 64 bits: a 64 KB block at 0xFFFFF000 ends at 0x10000F000, which would wrap below
        // the end in 32 bits and keep the loop going.
        const std::uint64_t next = block + EraseBlockSize(static_cast<DWORD>(block));
        // The last block can reach past the range: for 0x8000 bytes at 0x10000, 20 * 0x10000 /
        // 0x8000 gives 40, capped to 20.
        const auto percent = static_cast<DWORD>(
            std::min<std::uint64_t>(EraseEnd, EraseEnd * (next - start) / length));
        if (!RunCommand(buffer, CMD_ERASE, static_cast<DWORD>(block), nullptr, 0,
                        ProgressByte(percent, last))) {
            return FALSE;
        }
        block = next;
        if (percent != last) {
            last = percent;
            Report(last, 0);
        }
    }
    Report(EraseEnd, 0);
    return TRUE;
}

BOOL CFlashProtocol::Program(const BYTE* data, DWORD length, DWORD address) {
    DWORD chunkAddress = address & SectorMask;
    if (std::uint64_t(chunkAddress) + length > AddressSpace) {
        return FALSE;
    }
    WorkBuffer buffer;
    DWORD last = EraseEnd;
    Report(last, 0);
    for (DWORD done = 0; done < length;) {
        const DWORD n = std::min(length - done, ChunkSize);
        const auto percent =
            EraseEnd + static_cast<DWORD>(std::uint64_t(ProgramSpan) * (done + n) / length);
        const BYTE* chunk = data + done;
        // A blank chunk is not sent but still moves the percentage.
        if (!IsBlank(chunk, n) &&
            !RunCommand(buffer, CMD_PROGRAM, chunkAddress, chunk, n, ProgressByte(percent, last))) {
            return FALSE;
        }
        done += n;
        chunkAddress += n;
        if (percent != last) {
            last = percent;
            Report(last, 0);
        }
    }
    Report(EraseEnd + ProgramSpan, 0);
    return TRUE;
}

BOOL CFlashProtocol::ReadBack(BYTE* destination, DWORD length, DWORD address) {
    if (std::uint64_t(address) + length > AddressSpace) {
        return FALSE;
    }
    WorkBuffer buffer;
    DWORD last = 0;
    Report(last, 0);
    for (DWORD done = 0; done < length;) {
        const DWORD n = std::min(length - done, ChunkSize);
        const auto percent = static_cast<DWORD>(std::uint64_t(ReadSpan) * (done + n) / length);
        if (!RunCommand(buffer, CMD_READ, address + done, nullptr, 0,
                        ProgressByte(percent, last))) {
            return FALSE;
        }
        // The device replies with 128 bytes even for a short tail; copying n keeps the write
        // inside the destination.
        std::copy_n(buffer + 4, n, destination + done);
        done += n;
        if (percent != last) {
            last = percent;
            Report(last, 0);
        }
    }
    Report(ReadSpan, 0);
    return TRUE;
}

BOOL CFlashProtocol::IsBlank(const BYTE* data, DWORD length) {
    return std::all_of(data, data + length, [](BYTE value) { return value == 0xFF; }) ? TRUE
                                                                                      : FALSE;
}
