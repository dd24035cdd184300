#pragma once

#include "serial/serial_port.h"

#include <chrono>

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

    BOOL Write(const BYTE* bytes, DWORD n) override {
        m_inFlightUntil = Clock::now() + LineTime(n, LineRate()) + m_latency;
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
    Clock::time_point m_inFlightUntil{};
};
