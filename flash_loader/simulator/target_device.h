#pragma once

#include "win_types.h"

#include <chrono>
#include <optional>
#include <vector>

// The target's two boot loaders as one state machine, without any I/O: it is fed the bytes the
// host sends and the time, and appends what the device answers.
//
// First stage: prompts ':' at an interval, takes the preamble (when one is expected), the block
// count and the blocks, then answers ';' '<'. Second stage: takes framed commands ('f', length,
// frame, each acknowledged with '<'), checks every frame's length and CRC, and runs 'A' (then
// echoes 'Z' at the new rate), 'B', 'C' and 'D' on an in-memory flash that starts erased.
// A stray byte while it waits for a start byte, a bad length or a bad frame gets one NoAck, after
// which stray bytes are passed over until the next start byte: a resynchronisation filler thus
// always draws exactly one answer. When the host's line rate no longer matches the second
// stage's, the device falls back to its first stage, as a reset would.
class TargetDevice {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr BYTE NoAck = '?';
    static constexpr BYTE CorruptAck = '>';
    static constexpr BYTE DoneByte = '<';
    static constexpr DWORD BootBaud = 38400;

    struct Options {
        DWORD flashSize = 4u << 20;
        BYTE preambleLength = 0; // bytes the first stage takes before the block count
        Clock::duration promptInterval = std::chrono::milliseconds(20);
        bool prompting = true;
    };

    // Misbehaviour on request. Steps of a framed command: 1 start byte, 2 length byte, 3 frame,
    // 4 result byte or read reply.
    struct Fault {
        enum class Kind {
            DropAnswer, // no answer at `step`; a dropped result after 'B'/'C' comes after the work
            CorruptAnswer, // CorruptAck instead of '<' at `step` (1 to 3): the step is refused
            Silence,     // nothing answered or taken from `step` on, for `silence` (zero: for good)
            FailResult,  // '=' after 'B' or 'C', the work not done
            BadReplyCrc, // the read reply of 'D' with a wrong CRC
            WrongBoot2Ready, // ';' '>' instead of ';' '<'
            NoBaudEcho,      // 'Z' not echoed
        };
        Kind kind;
        int step = 0;
        char command = 0; // frame letter the fault is for; known to the device from step 3 on
        int times = 1;    // occasions that misbehave
        int after = 0;    // matching occasions passed over first
        Clock::duration silence{};
    };

    // One framed command as the device took it (length and CRC good).
    struct Command {
        char letter;
        DWORD address;
        std::vector<BYTE> data;
        BYTE progress;
        bool operator==(const Command&) const = default;
    };

    explicit TargetDevice(Options options);

    void Receive(BYTE byte, DWORD hostRate, Clock::time_point now, std::vector<BYTE>& out);
    // Time passing: prompts, the end of a silence, a host rate that changed under the device.
    void Tick(DWORD hostRate, Clock::time_point now, std::vector<BYTE>& out);
    // When Tick next has something to do.
    Clock::time_point NextTick(Clock::time_point now) const;

    void InjectFault(const Fault& fault);
    // Faults still to happen: a test whose faults never came proves nothing.
    int PendingFaults() const;
    // Back to the first stage, as after a reset; the flash is kept.
    void Reboot();

    const std::vector<BYTE>& Received() const { return m_received; }
    const std::vector<DWORD>& ReceivedRates() const { return m_receivedRates; }
    const std::vector<Command>& Commands() const { return m_commands; }
    void ClearLog();
    std::vector<BYTE>& Flash() { return m_flash; }
    const std::vector<BYTE>& Flash() const { return m_flash; }

private:
    enum class State {
        Preamble,
        BlockCount,
        Upload, // first stage
        Idle,
        Discarding,
        Length,
        Frame,
        BaudConfirm,
        Silent, // second stage
    };

    std::optional<Fault> TakeFault(int step, char command);
    std::optional<Fault> TakeFault(Fault::Kind kind);
    std::optional<Fault> Take(Fault& fault);
    bool AnswerStep(int step, char command, Clock::time_point now, std::vector<BYTE>& out);
    void Refuse(std::vector<BYTE>& out);
    void GoSilent(const Fault& fault, Clock::time_point now);
    void FinishUpload(std::vector<BYTE>& out);
    void FrameComplete(Clock::time_point now, std::vector<BYTE>& out);
    void Execute(const Command& command, Clock::time_point now, std::vector<BYTE>& out);
    bool InFlash(DWORD address, DWORD length) const;
    bool IsSecondStage() const { return m_state >= State::Idle; }

    Options m_options;
    State m_state = State::Preamble;
    DWORD m_deviceRate = BootBaud;
    Clock::time_point m_nextPrompt{};
    Clock::time_point m_silentUntil{};
    DWORD m_expected = 0;
    std::vector<BYTE> m_frame;
    std::vector<Fault> m_faults;
    std::vector<BYTE> m_flash;
    std::vector<BYTE> m_received;
    std::vector<DWORD> m_receivedRates;
    std::vector<Command> m_commands;
};
