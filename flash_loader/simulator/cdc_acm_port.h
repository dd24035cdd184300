#pragma once

#include "serial/serial_port.h"

#include <chrono>
#include <cstdint>
#include <string>

// A real port whose driver counts its output queue as cdc_acm does: while a write is in flight
// it reports a whole transfer buffer (1280 bytes at USB full speed, 10240 at high speed),
// whatever the write's size. A write is in flight for its bytes' line time and the adapter's
// latency.
class CdcAcmLikePort : public CSerialPort {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int FullSpeedBuffer = 1280;
    static constexpr int HighSpeedBuffer = 10240;

    explicit CdcAcmLikePort(int transferBuffer, Clock::duration latency = {})
        : m_transferBuffer(transferBuffer), m_latency(latency) {}

    BOOL Open(std::string portName, DWORD baudRate) override {
        const BOOL opened = CSerialPort::Open(std::move(portName), baudRate);
        m_dwRate = opened ? baudRate : 0;
        return opened;
    }
    BOOL SetBaudRate(DWORD baudRate) override {
        const BOOL changed = CSerialPort::SetBaudRate(baudRate);
        if (changed) {
            m_dwRate = baudRate;
        }
        return changed;
    }
    BOOL Write(const BYTE* bytes, DWORD n) override {
        const auto lineTime =
            m_dwRate == 0 ? std::chrono::microseconds(0)
                          : std::chrono::microseconds(std::uint64_t(n) * 10 * 1'000'000 / m_dwRate);
        m_inFlightUntil = Clock::now() + lineTime + m_latency;
        return CSerialPort::Write(bytes, n);
    }

protected:
    int OutputQueued() override {
        const int real = CSerialPort::OutputQueued();
        return real < 0 || Clock::now() >= m_inFlightUntil ? real : m_transferBuffer;
    }

private:
    int m_transferBuffer;
    Clock::duration m_latency;
    DWORD m_dwRate = 0;
    Clock::time_point m_inFlightUntil{};
};
