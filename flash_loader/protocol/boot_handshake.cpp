#include "protocol/flash_protocol.h"
#include "protocol/status_text.h"

namespace {

// The first-stage loader listens at this rate; the second stage is told to move to the link rate.
constexpr DWORD BootBaud = 38400;
constexpr DWORD LinkBaud = 115200;
// Short reads while waiting for the prompt, so that a stop request is seen within 300 ms.
constexpr DWORD PromptReadTimeoutMs = 300;
// Every answer after the prompt, and every flash command later, may take this long.
constexpr DWORD AnswerReadTimeoutMs = 3000;
// Lets the line settle after opening and after a change of rate.
constexpr DWORD SettlePauseMs = 100;
// The device derives its rate from a 27 MHz clock in steps of 2^-20.
constexpr unsigned long long DeviceClockHz = 27000000;
constexpr unsigned long long DivisorScale = 1ull << 20;

} // namespace

BOOL CFlashProtocol::Connect(std::string portName, const BYTE* boot2Image, BYTE boot2Blocks,
                             const BYTE* preamble, BYTE preambleLen) {
    if (!m_port->Open(std::move(portName), BootBaud)) {
        return FALSE;
    }
    m_port->SetBaudRate(BootBaud);
    Pause(SettlePauseMs);
    if (!m_port->Discard()) {
        return FALSE;
    }
    Report(StatusReport, StatusWaiting);
    m_port->SetReadTimeout(PromptReadTimeoutMs);
    if (preambleLen > 0 && !SendRaw(preamble, preambleLen)) {
        Report(StatusReport, StatusCommError);
        return FALSE;
    }

    for (;;) {
        BYTE received = 0;
        const int result = m_port->Read(&received, 1);
        if (result == CSerialPort::ReadError) {
            Report(StatusReport, StatusCommError);
            return FALSE;
        }
        if (m_bAbort) {
            return FALSE;
        }
        if (result == CSerialPort::ReadOk && received == BootPrompt) {
            break;
        }
    }

    m_port->SetReadTimeout(AnswerReadTimeoutMs);
    if (!m_port->Write(&boot2Blocks, 1)) {
        Report(StatusReport, StatusCommError);
        return FALSE;
    }
    Report(StatusReport, StatusBoot1);
    // A closing window does not wait out the upload (17 s for the largest loader at this rate),
    // nor the answer and the rate switch that follow it.
    for (DWORD block = 0; block < boot2Blocks && !m_bClose; ++block) {
        if (!m_port->Write(boot2Image + block * LoaderBlockSize, LoaderBlockSize)) {
            Report(StatusReport, StatusCommError);
            return FALSE;
        }
    }
    if (m_bClose) {
        return FALSE;
    }
    BYTE ready[2] = {};
    if (m_port->Read(ready, 2) != CSerialPort::ReadOk || ready[0] != Boot2Ready[0] ||
        ready[1] != Boot2Ready[1]) {
        Report(StatusReport, StatusCommError);
        return FALSE;
    }
    Report(StatusReport, StatusBoot2);

    if (!SwitchBaud(LinkBaud)) {
        Report(StatusReport, StatusBaudError);
        return FALSE;
    }
    Report(StatusReport, StatusReady);
    return TRUE;
}

BOOL CFlashProtocol::SwitchBaud(DWORD rate) {
    const BYTE length = 10;
    if (!WriteAndExpect(&FrameStart, 1, Ack) || !WriteAndExpect(&length, 1, Ack)) {
        return FALSE;
    }
    const auto divisor = static_cast<DWORD>(rate * DivisorScale / DeviceClockHz);
    BYTE frame[10];
    BuildFrame(frame, CMD_SET_BAUD, divisor, nullptr, 0, NoProgress);
    if (!WriteAndExpect(frame, sizeof frame, Ack)) {
        return FALSE;
    }
    m_port->SetBaudRate(rate);
    Pause(SettlePauseMs);
    return WriteAndExpect(&BaudConfirm, 1, BaudConfirm);
}

// Each step of the rate switch gives way to a closing window.
BOOL CFlashProtocol::WriteAndExpect(const BYTE* bytes, DWORD n, BYTE expected) {
    BYTE answer = 0;
    return !m_bClose && m_port->Write(bytes, n) &&
                   m_port->Read(&answer, 1) == CSerialPort::ReadOk && answer == expected
               ? TRUE
               : FALSE;
}
