#pragma once

#include "simulator/target_device.h"
#include "simulator/unique_fd.h"

#include <atomic>
#include <cstddef>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

// A simulated target device on the far side of a pseudo-terminal. The device runs on a thread of
// its own against the master side; the port under test opens SlavePath().
class SimulatedTarget {
public:
    struct Options {
        TargetDevice::Options device;
        // Rate at which the line is paced, bytes taking 10 bits each in one direction at a time;
        // 0 lets the device answer at once.
        DWORD paceBaud = 0;
        // Bytes the device takes from the line before it stops reading, as a hung device does:
        // what the host sends then piles up until the host's writes find no more room.
        std::size_t readLimit = std::numeric_limits<std::size_t>::max();
    };

    SimulatedTarget();
    explicit SimulatedTarget(Options options);
    ~SimulatedTarget();
    SimulatedTarget(const SimulatedTarget&) = delete;
    SimulatedTarget& operator=(const SimulatedTarget&) = delete;

    const std::string& SlavePath() const { return m_slavePath; }

    void InjectFault(const TargetDevice::Fault& fault);
    int PendingFaults() const;
    // Back to the first stage, as after a reset: what the device had not read is lost, the flash
    // is kept.
    void Reboot();
    // The device has read all that its read limit allows.
    bool StoppedReading() const;
    // Lifts the read limit.
    void ReadAgain();
    // Every byte the device received, and the host's line rate at the time.
    std::vector<BYTE> Received() const;
    std::vector<DWORD> ReceivedRates() const;
    std::vector<TargetDevice::Command> Commands() const;
    void ClearLog();
    std::vector<BYTE> ReadFlash(DWORD address, DWORD length) const;
    void WriteFlash(DWORD address, const std::vector<BYTE>& bytes);

private:
    void Run();
    // Makes the device thread look at the device again: a reboot or a new fault changes when it
    // next has something to do.
    void Wake();
    DWORD HostRate() const;
    void PaceLine(std::size_t bytes);
    void WaitUntil(TargetDevice::Clock::time_point due);
    void Send(const std::vector<BYTE>& bytes);

    DWORD m_paceBaud;
    UniqueFd m_master;
    UniqueFd m_slave; // kept open so the master never sees a hang-up between host sessions
    UniqueFd m_wake;  // eventfd that interrupts the device thread's wait
    std::string m_slavePath;
    TargetDevice::Clock::time_point m_lineFree{};
    mutable std::mutex m_mutex;
    TargetDevice m_device;
    std::size_t m_readLimit;
    std::size_t m_bytesRead = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
