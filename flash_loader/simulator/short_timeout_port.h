#pragma once

#include "serial/serial_port.h"

// A real port whose read time-outs are a tenth of what the protocol asks for, so that tests of
// silent devices run quickly. Still long enough for a loaded machine to answer in time.
class ShortTimeoutPort : public CSerialPort {
public:
    static constexpr DWORD Divisor = 10;
    BOOL SetReadTimeout(DWORD milliseconds) override {
        return CSerialPort::SetReadTimeout(milliseconds / Divisor);
    }
};
