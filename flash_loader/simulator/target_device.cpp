/*
 * Plays both boot loaders of the target as a state machine driven by bytes and times passed in,
 * with answers appended to out. Receive moves through preamble, block count and upload to Idle,
 * then through start, length and frame bytes; FrameComplete checks the frame and Execute carries
 * it out on m_flash. Tick handles what happens without a byte: prompts, the end of a silence and a
 * changed host rate. Injected faults are taken at the step they disturb. Nothing here locks, so
 * the caller must not let calls overlap.
 */
#include "simulator/target_device.h"

#include "protocol/big_endian.h"
#include "protocol/erase_block.h"
#include "protocol/flash_protocol.h"

#include <algorithm>

namespace {

using Protocol = CFlashProtocol;

constexpr DWORD FrameOverhead = Protocol::FrameOverhead;
constexpr DWORD MaxFrameData = Protocol::ChunkSize;
constexpr DWORD LoaderBlockSize = Protocol::LoaderBlockSize;
constexpr DWORD ReadChunk = Protocol::ChunkSize;
// How often the second stage looks at the host's line rate: a host that reopens the port at the
// boot rate gets its first prompt this soon.
constexpr auto RateCheckInterval = std::chrono::milliseconds(20);

// A UART still reads bytes sent up to about 2 % off its own rate.
bool RatesMatch(DWORD hostRate, DWORD deviceRate) {
    const DWORD difference = hostRate > deviceRate ? hostRate - deviceRate : deviceRate - hostRate;
    // At 115200 the largest accepted difference is 2304, as 2304 * 50 = 115200; the 64-bit factor
    // keeps the product from wrapping, and a host rate of 0 does not match.
    return difference * 50ull <= deviceRate;
}

} // namespace

TargetDevice::TargetDevice(Options options) : m_options(options), m_flash(options.flashSize, 0xFF) {
    m_frame.reserve(FrameOverhead + MaxFrameData);
    Reboot();
}

void TargetDevice::Reboot() {
    m_state = m_options.preambleLength > 0 ? State::Preamble : State::BlockCount;
    m_expected = m_options.preambleLength;
    m_deviceRate = BootBaud;
    // The clock's epoch lies in the past, so the next Tick prompts at once.
    m_nextPrompt = {};
}

void TargetDevice::ClearLog() {
    m_received.clear();
    m_receivedRates.clear();
    m_commands.clear();
}

void TargetDevice::InjectFault(const Fault& fault) {
    m_faults.push_back(fault);
}

int TargetDevice::PendingFaults() const {
    int pending = 0;
    for (const Fault& fault : m_faults) {
        pending += fault.times;
    }
    return pending;
}

// With after = 2 and times = 1, two matching occasions pass, the third returns the fault and later
// ones return nothing; a spent fault stays in the list with times at 0.
std::optional<TargetDevice::Fault> TargetDevice::Take(Fault& fault) {
    if (fault.after > 0) {
        --fault.after;
        return std::nullopt;
    }
    if (fault.times > 0) {
        --fault.times;
        return fault;
    }
    return std::nullopt;
}

std::optional<TargetDevice::Fault> TargetDevice::TakeFault(int step, char command) {
    for (Fault& fault : m_faults) {
        bool matches = false;
        switch (fault.kind) {
        case Fault::Kind::DropAnswer:
        case Fault::Kind::Silence:
            matches = fault.step == step;
            break;
        case Fault::Kind::CorruptAnswer:
            matches = fault.step == step && step <= 3;
            break;
        case Fault::Kind::FailResult:
            matches =
                step == 4 && (command == Protocol::CMD_ERASE || command == Protocol::CMD_PROGRAM);
            break;
        case Fault::Kind::BadReplyCrc:
            matches = step == 4 && command == Protocol::CMD_READ;
            break;
        default:
            break;
        }
        // Before step 3 the letter has not arrived and command is 0, so a fault meant for one
        // letter still applies there.
        if (step >= 3 && fault.command != 0 && fault.command != command) {
            matches = false;
        }
        if (matches) {
            if (auto taken = Take(fault)) {
                return taken;
            }
        }
    }
    return std::nullopt;
}

std::optional<TargetDevice::Fault> TargetDevice::TakeFault(Fault::Kind kind) {
    for (Fault& fault : m_faults) {
        if (fault.kind == kind) {
            if (auto taken = Take(fault)) {
                return taken;
            }
        }
    }
    return std::nullopt;
}

void TargetDevice::GoSilent(const Fault& fault, Clock::time_point now) {
    m_state = State::Silent;
    m_silentUntil =
        fault.silence == Clock::duration::zero() ? Clock::time_point::max() : now + fault.silence;
}

void TargetDevice::Refuse(std::vector<BYTE>& out) {
    out.push_back(NoAck);
    m_state = State::Discarding;
}

// True means the step was acknowledged and the caller sets the next state; on false the state is
// already set here and must be left alone.
bool TargetDevice::AnswerStep(int step, char command, Clock::time_point now,
                              std::vector<BYTE>& out) {
    const std::optional<Fault> fault = TakeFault(step, command);
    if (!fault) {
        out.push_back(Protocol::Ack);
        return true;
    }
    switch (fault->kind) {
    case Fault::Kind::CorruptAnswer:
        out.push_back(CorruptAck);
        m_state = State::Discarding;
        break;
    case Fault::Kind::Silence:
        GoSilent(*fault, now);
        break;
    default:
        m_state = State::Idle;
        break; // the answer is lost; the device waits for a start
    }
    return false;
}

void TargetDevice::FinishUpload(std::vector<BYTE>& out) {
    out.push_back(Protocol::Boot2Ready[0]);
    out.push_back(TakeFault(Fault::Kind::WrongBoot2Ready) ? CorruptAck : Protocol::Boot2Ready[1]);
    m_state = State::Idle;
}

void TargetDevice::Receive(BYTE byte, DWORD hostRate, Clock::time_point now,
                           std::vector<BYTE>& out) {
    // Logged before the state is looked at, so bytes sent into a silence show up too.
    m_received.push_back(byte);
    m_receivedRates.push_back(hostRate);
    if (m_state == State::Silent) {
        if (now < m_silentUntil) {
            return;
        }
        m_state = State::Idle;
    }
    switch (m_state) {
    case State::Preamble:
        if (--m_expected == 0) {
            m_state = State::BlockCount;
        }
        break;
    case State::BlockCount:
        m_expected = byte * LoaderBlockSize;
        m_state = State::Upload;
        // With no blocks to come the upload ends here, as the countdown in Upload would wrap from
        // 0.
        if (m_expected == 0) {
            FinishUpload(out);
        }
        break;
    case State::Upload:
        if (--m_expected == 0) {
            FinishUpload(out);
        }
        break;
    case State::Idle:
    case State::Discarding:
        if (byte == Protocol::FrameStart) {
            if (AnswerStep(1, 0, now, out)) {
                m_state = State::Length;
            }
        } else if (m_state == State::Idle) {
            Refuse(out);
        }
        break;
    case State::Length:
        if (byte < FrameOverhead || byte > FrameOverhead + MaxFrameData) {
            Refuse(out);
        } else if (AnswerStep(2, 0, now, out)) {
            m_expected = byte;
            m_frame.clear();
            m_state = State::Frame;
        }
        break;
    case State::Frame:
        m_frame.push_back(byte);
        if (m_frame.size() == m_expected) {
            FrameComplete(now, out);
        }
        break;
    case State::BaudConfirm:
        m_state = State::Idle;
        // The fault is asked for last, so it is used up only when the echo would otherwise go out;
        // a failed confirmation gets no answer, and Tick resets the device if the rates differ.
        if (byte == Protocol::BaudConfirm && RatesMatch(hostRate, m_deviceRate) &&
            !TakeFault(Fault::Kind::NoBaudEcho)) {
            out.push_back(Protocol::BaudConfirm);
        }
        break;
    case State::Silent:
        break;
    }
}

void TargetDevice::FrameComplete(Clock::time_point now, std::vector<BYTE>& out) {
    const BYTE* frame = m_frame.data();
    // Frame layout: 4 bytes of CRC, the letter, 4 bytes of address, n data bytes and one progress
    // byte; the CRC covers the n + 6 bytes after itself.
    const DWORD n = static_cast<DWORD>(m_frame.size()) - FrameOverhead;
    const char letter = static_cast<char>(frame[4]);
    const bool lengthFits =
        letter == Protocol::CMD_PROGRAM
            ? n >= 1
            : n == 0 && (letter == Protocol::CMD_SET_BAUD || letter == Protocol::CMD_ERASE ||
                         letter == Protocol::CMD_READ);
    if (!lengthFits || GetBigEndian(frame) != Protocol::Crc32(frame + 4, n + 6)) {
        Refuse(out);
        return;
    }
    Command command{letter, GetBigEndian(frame + 5), {frame + 9, frame + 9 + n}, frame[9 + n]};
    // Recorded before the acknowledgement, so a command whose answer is spoilt by a fault is still
    // listed though not executed.
    m_commands.push_back(command);
    if (AnswerStep(3, letter, now, out)) {
        // Set before Execute, which may move on to BaudConfirm or Silent.
        m_state = State::Idle;
        Execute(command, now, out);
    }
}

bool TargetDevice::InFlash(DWORD address, DWORD length) const {
    // Summed in 64 bits, since 0xFFFFFFFF + 1 would wrap to 0 and pass.
    return std::uint64_t(address) + length <= m_flash.size();
}

void TargetDevice::Execute(const Command& command, Clock::time_point now, std::vector<BYTE>& out) {
    if (command.letter == Protocol::CMD_SET_BAUD) {
        // The address field carries the coded rate: 4474 gives 4474 * 27000000 / 2^20 = 115201
        // after truncation, with a product too big for 32 bits.
        m_deviceRate = static_cast<DWORD>(std::uint64_t(command.address) * 27000000 >> 20);
        // In this state Tick does not reset the device for a rate mismatch, which gives the host
        // time to switch.
        m_state = State::BaudConfirm;
        return;
    }
    const std::optional<Fault> fault = TakeFault(4, command.letter);
    const auto is = [&](Fault::Kind kind) { return fault && fault->kind == kind; };
    if (is(Fault::Kind::Silence)) {
        GoSilent(*fault, now);
        return;
    }
    const DWORD address = command.address;
    if (command.letter == Protocol::CMD_READ) {
        BYTE reply[4 + ReadChunk];
        // Bytes past the end of the flash read as erased, and the CRC includes them.
        std::fill(std::begin(reply), std::end(reply), 0xFF);
        if (address < m_flash.size()) {
            const DWORD available = std::min<DWORD>(ReadChunk, m_flash.size() - address);
            std::copy_n(m_flash.begin() + address, available, reply + 4);
        }
        DWORD crc = Protocol::Crc32(reply + 4, ReadChunk);
        if (is(Fault::Kind::BadReplyCrc)) {
            crc ^= 1;
        }
        PutBigEndian(reply, crc);
        if (!is(Fault::Kind::DropAnswer)) {
            out.insert(out.end(), std::begin(reply), std::end(reply));
        }
        return;
    }
    const bool erase = command.letter == Protocol::CMD_ERASE;
    const DWORD length = erase ? EraseBlockSize(address) : DWORD(command.data.size());
    // An erase needs only its first byte inside the flash and is cut off at the end; a program
    // command must fit entirely, or nothing is written.
    if (is(Fault::Kind::FailResult) || !InFlash(address, erase ? 1 : length)) {
        out.push_back(Protocol::FailByte);
        return;
    }
    auto target = m_flash.begin() + address;
    if (erase) {
        std::fill_n(target, std::min<DWORD>(length, m_flash.size() - address), 0xFF);
    } else {
        // Programming can only clear bits, as on NOR flash.
        for (BYTE value : command.data) {
            *target++ &= value;
        }
    }
    // The work is done by now, so a host that gets no result and repeats the command leaves the
    // flash unchanged: the same bits are set or cleared again.
    if (!is(Fault::Kind::DropAnswer)) {
        out.push_back(DoneByte);
    }
}

void TargetDevice::Tick(DWORD hostRate, Clock::time_point now, std::vector<BYTE>& out) {
    if (m_state == State::Silent && now >= m_silentUntil) {
        m_state = State::Idle;
    }
    const bool prompting = m_state == State::Preamble || m_state == State::BlockCount;
    if (prompting && m_options.prompting && now >= m_nextPrompt) {
        out.push_back(Protocol::BootPrompt);
        // Counted from now, so a late Tick gives one prompt and not a burst.
        m_nextPrompt = now + m_options.promptInterval;
    }
    if (IsSecondStage() && m_state != State::BaudConfirm && m_state != State::Silent &&
        !RatesMatch(hostRate, m_deviceRate)) {
        Reboot();
    }
}

TargetDevice::Clock::time_point TargetDevice::NextTick(Clock::time_point now) const {
    if (m_state == State::Silent) {
        return m_silentUntil;
    }
    // A change of line rate raises no event, so the device has to be looked at regularly.
    if (IsSecondStage()) {
        return now + RateCheckInterval;
    }
    const bool prompting = m_state == State::Preamble || m_state == State::BlockCount;
    return prompting && m_options.prompting ? m_nextPrompt : Clock::time_point::max();
}
