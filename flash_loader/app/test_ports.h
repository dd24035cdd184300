#pragma once

#include "serial/serial_port.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Records the name of every open tried, in order, then opens as Base does.
// Opens come from the workers' threads.
template <typename Base> class OpenRecording : public Base {
public:
    BOOL Open(std::string portName, DWORD baudRate) override {
        {
            const std::lock_guard lock(m_mutex);
            m_opened.push_back(portName);
        }
        return Base::Open(std::move(portName), baudRate);
    }
    std::vector<std::string> Opened() const {
        const std::lock_guard lock(m_mutex);
        return m_opened;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_opened;
};

// Writes that take their time on the line at the given rate before Base
// writes them: a pseudo-terminal takes 64 KiB at once.
template <typename Base> class PacedWrites : public Base {
public:
    explicit PacedWrites(DWORD baudRate) : m_baudRate(baudRate) {}
    BOOL Write(const BYTE* bytes, DWORD n) override {
        std::this_thread::sleep_for(CSerialPort::LineTime(n, m_baudRate));
        return Base::Write(bytes, n);
    }

private:
    DWORD m_baudRate;
};

// A line with no device behind it: every open fails, and with no port open
// every other operation fails too.
class NoDeviceLine : public CSerialPort {
public:
    BOOL Open(std::string, DWORD) override { return FALSE; }
};
using NoDevicePort = OpenRecording<NoDeviceLine>;

// A port whose modem lines take every setting; it records them.
class ModemLinePort : public NoDevicePort {
public:
    BOOL SetDtr(BOOL on) override {
        dtr.push_back(on);
        return TRUE;
    }
    BOOL SetRts(BOOL on) override {
        rts.push_back(on);
        return TRUE;
    }
    std::vector<BOOL> dtr;
    std::vector<BOOL> rts;
};
