#include "serial/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Read time set by every opening; the handshake shortens it only while it waits for the prompt.
constexpr DWORD OpenReadTimeoutMs = 3000;
// A write may take twice its bytes' line time and this much more before it fails.
constexpr auto WriteMargin = std::chrono::seconds(1);
// Longest single wait of a write, so that it sees a stop request this soon.
constexpr auto StopCheckInterval = std::chrono::milliseconds(100);
// Shortest wait between two looks at the queue count; once the write's bytes are due out, the
// count is looked at this often: a count that clears late ends the write this soon after, and one
// that never clears costs no CPU.
constexpr auto QueuePollFloor = std::chrono::milliseconds(1);
// A CDC bridge's count clears a fraction of a millisecond after the line time; during the first
// millisecond after it the count is looked at this often, so that this wait does not cost a
// program's three writes per chunk a millisecond each.
constexpr auto QueuePollJustDue = std::chrono::microseconds(250);
// A USB adapter takes bytes from the host's queue in frames of 1 ms (125 us at high speed), after
// the next poll of the bus, and some hold them for a latency timer of 16 ms: its writes end tens
// of milliseconds after their bytes' line time without the device having stopped reading.
constexpr auto AdapterLatency = std::chrono::milliseconds(50);
constexpr std::uint64_t BitsPerByte = 10; // start bit, 8 data bits, stop bit

speed_t SpeedFor(DWORD baudRate) {
    switch (baudRate) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    default:
        return B0;
    }
}

constexpr tcflag_t FrameFlags =
    CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CLOCAL | CREAD;
constexpr tcflag_t RawFrame = CS8 | CLOCAL | CREAD;

// A tty keeps its settings from one program to the next. Every input, output and local flag can
// alter, drop, mark or hold back bytes (parity checks, newline mapping, XON/XOFF, line editing,
// echo), so all of them go, whatever the last program left; the line becomes 8N1 without flow
// control, the modem-line modes (HUPCL) stay.
// Reads wait in poll against a deadline of their own, so the read size and timer are set to what
// that needs: poll reports the first byte and an empty read gives EAGAIN. Left as others leave
// them, VMIN 0 with VTIME 0 makes an empty read return 0, as a hang-up does, and a VMIN above 1
// with VTIME 0 keeps poll waiting for that many bytes.
void MakeRaw(termios& settings, speed_t speed) {
    settings.c_iflag = 0;
    settings.c_oflag = 0;
    settings.c_lflag = 0;
    settings.c_cflag = (settings.c_cflag & ~FrameFlags) | RawFrame;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
}

// A driver that silently refused one of the settings would garble or stall the protocol, so they
// are read back after every change.
bool IsRawLine(const termios& actual, speed_t speed) {
    return cfgetispeed(&actual) == speed && cfgetospeed(&actual) == speed &&
           (actual.c_cflag & FrameFlags) == RawFrame && actual.c_iflag == 0 &&
           actual.c_oflag == 0 && actual.c_lflag == 0 && actual.c_cc[VMIN] == 1 &&
           actual.c_cc[VTIME] == 0;
}

// USB adapters hold received bytes for a latency timer of several milliseconds unless asked not
// to, and the protocol turns the line round four times per chunk. A driver without the setting
// (a pseudo-terminal) refuses the request; the line then works as it is.
void AskForLowLatency(int fd) {
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) == 0 && !(serial.flags & ASYNC_LOW_LATENCY)) {
        serial.flags |= ASYNC_LOW_LATENCY;
        ioctl(fd, TIOCSSERIAL, &serial);
    }
}

// Signs that the device has gone: an unplugged adapter, a pseudo-terminal whose master closed.
bool IsHangUp(int error) {
    return error == EIO || error == ENODEV;
}

} // namespace

std::chrono::steady_clock::duration CSerialPort::LineTime(std::uint64_t bytes, DWORD baudRate) {
    if (baudRate == 0) {
        return {};
    }
    return std::chrono::microseconds(bytes * BitsPerByte * 1'000'000 / baudRate);
}

CSerialPort::CSerialPort() = default;

void CSerialPort::SetStopRequest(const std::atomic<BOOL>* pbStop) {
    m_pbStop = pbStop;
}

CSerialPort::~CSerialPort() {
    std::lock_guard lock(m_settingsMutex);
    CloseLocked();
}

std::string CSerialPort::DevicePath(const std::string& portName) {
    if (portName.size() != 4 || portName.compare(0, 3, "COM") != 0 || portName[3] < '1' ||
        portName[3] > '9') {
        return {};
    }
    const std::string variable = "PELMORA_" + portName;
    if (const char* path = std::getenv(variable.c_str())) {
        return path;
    }
    return "/dev/ttyS" + std::to_string(portName[3] - '1');
}

void CSerialPort::CloseLocked() {
    if (m_hComm < 0) {
        return;
    }
    // The exclusive mode outlives this descriptor while anyone else holds the tty open.
    ioctl(m_hComm, TIOCNXCL);
    // Bytes a stalled device never took would hold the close for the driver's closing wait
    // (30 s by default); the next opening throws them away anyway.
    tcflush(m_hComm, TCOFLUSH);
    close(m_hComm);
    m_hComm = -1;
    m_dwBaudRate = 0;
}

// The kernel frees an unplugged adapter's device number only at its last close, and the adapter
// comes back under another name while this descriptor holds the old one: it goes at once.
void CSerialPort::CloseHungUp() {
    std::lock_guard lock(m_settingsMutex);
    CloseLocked();
}

BOOL CSerialPort::Fail(int error) {
    if (IsHangUp(error)) {
        CloseHungUp();
    }
    return FALSE;
}

BOOL CSerialPort::FailLocked(int error) {
    if (IsHangUp(error)) {
        CloseLocked();
    }
    return FALSE;
}

BOOL CSerialPort::Open(std::string portName, DWORD baudRate) {
    {
        std::lock_guard lock(m_settingsMutex);
        CloseLocked();
        const std::string path = DevicePath(portName);
        if (path.empty()) {
            return FALSE;
        }
        // Non-blocking: the open must not wait for a carrier, and reads wait in poll.
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return FALSE;
        }
        // TIOCEXCL keeps other programs out, but not root; the lock also stops a second port
        // object of ours. Locking first leaves a tty that someone else holds untouched.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
            close(fd);
            return FALSE;
        }
        m_hComm = fd;
        // Every opening raises DTR and RTS, and a board may take either for its reset or boot
        // pin: a line that the user has set goes back to that state at once. A line without modem
        // control (a pseudo-terminal) refuses, and works as it is.
        if (m_dtrSet) {
            SwitchModemLine(TIOCM_DTR, *m_dtrSet);
        }
        if (m_rtsSet) {
            SwitchModemLine(TIOCM_RTS, *m_rtsSet);
        }
        AskForLowLatency(fd);

        const speed_t speed = SpeedFor(baudRate);
        termios settings{};
        if (speed == B0) {
            return FALSE;
        }
        if (tcgetattr(fd, &settings) != 0) {
            return FailLocked(errno);
        }
        MakeRaw(settings, speed);
        termios actual{};
        if (tcsetattr(fd, TCSANOW, &settings) != 0 || tcgetattr(fd, &actual) != 0) {
            return FailLocked(errno);
        }
        if (!IsRawLine(actual, speed)) {
            return FALSE;
        }
        m_dwBaudRate = baudRate;
    }
    if (!SetReadTimeout(OpenReadTimeoutMs)) {
        return FALSE;
    }
    return Discard();
}

BOOL CSerialPort::SetBaudRate(DWORD baudRate) {
    std::lock_guard lock(m_settingsMutex);
    const speed_t speed = SpeedFor(baudRate);
    termios settings{};
    if (m_hComm < 0 || speed == B0) {
        return FALSE;
    }
    if (tcgetattr(m_hComm, &settings) != 0) {
        return FailLocked(errno);
    }
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    termios actual{};
    if (tcsetattr(m_hComm, TCSANOW, &settings) != 0 || tcgetattr(m_hComm, &actual) != 0) {
        return FailLocked(errno);
    }
    if (cfgetospeed(&actual) != speed) {
        return FALSE;
    }
    m_dwBaudRate = baudRate;
    return TRUE;
}

BOOL CSerialPort::SetReadTimeout(DWORD milliseconds) {
    if (m_hComm < 0) {
        return FALSE;
    }
    m_readTimeoutMs = milliseconds;
    return TRUE;
}

int CSerialPort::Read(BYTE* buffer, DWORD n) {
    const int fd = m_hComm;
    if (fd < 0) {
        return ReadError;
    }
    // One deadline for the whole read: gaps between bytes do not extend it.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_readTimeoutMs);
    DWORD received = 0;
    while (received < n) {
        const ssize_t count = read(fd, buffer + received, n - received);
        if (count > 0) {
            received += static_cast<DWORD>(count);
            continue;
        }
        if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
            // With VMIN 1 only a line that has hung up gives an empty read.
            if (count == 0 || IsHangUp(errno)) {
                CloseHungUp();
            }
            return ReadError;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return ReadTimeout;
        }
        pollfd watch{fd, POLLIN, 0};
        const int ready = poll(&watch, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            return ReadError;
        }
        if (ready > 0 && (watch.revents & (POLLERR | POLLNVAL | POLLHUP)) &&
            !(watch.revents & POLLIN)) {
            CloseHungUp();
            return ReadError;
        }
    }
    return ReadOk;
}

BOOL CSerialPort::Write(const BYTE* bytes, DWORD n) {
    const int fd = m_hComm;
    if (fd < 0) {
        return FALSE;
    }
    // Only unread input is dropped: a drained write leaves nothing to go out, and flushing the
    // output of a pseudo-terminal would throw away bytes the other side has not read yet.
    if (tcflush(fd, TCIFLUSH) != 0) {
        return Fail(errno);
    }
    // A write that keeps pace with the line runs to its end, as the protocol expects; one that
    // has fallen behind (a device that stopped reading) gives way to a stop request.
    const Clock::time_point start = Clock::now();
    const Clock::duration lineTime = LineTime(n, m_dwBaudRate);
    const Clock::time_point sentBy = start + lineTime;
    const Clock::time_point deadline = start + 2 * lineTime + WriteMargin;
    const auto mayWait = [&] {
        const Clock::time_point now = Clock::now();
        const bool stopped = m_pbStop && *m_pbStop && now > sentBy + AdapterLatency;
        return now < deadline && !stopped;
    };

    DWORD sent = 0;
    while (sent < n) {
        const ssize_t count = write(fd, bytes + sent, n - sent);
        if (count > 0) {
            sent += static_cast<DWORD>(count);
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && errno == EAGAIN) {
            if (!mayWait()) {
                return FALSE;
            }
            pollfd watch{fd, POLLOUT, 0};
            if (poll(&watch, 1, int(StopCheckInterval.count())) < 0 && errno != EINTR) {
                return FALSE;
            }
            if (watch.revents & (POLLERR | POLLNVAL | POLLHUP)) {
                CloseHungUp();
                return FALSE;
            }
            continue;
        }
        return count < 0 ? Fail(errno) : FALSE;
    }
    // tcdrain would wait for the driver's queue without limit; it is watched here instead, and
    // tcdrain is left only the adapter's own transmit buffer, which without flow control empties
    // at the line rate. cdc_acm counts a whole transfer buffer (up to 10240 bytes) while a write
    // of any size is in flight, and a CDC bridge completes it only just after the bytes' line
    // time: no wait is longer than the line time of this write's own bytes or reaches past it,
    // and once it has passed the count is looked at once a millisecond, however late it clears
    // (four times in the first millisecond).
    for (;;) {
        const int queued = OutputQueued();
        if (queued < 0) {
            return Fail(errno);
        }
        if (queued == 0) {
            break;
        }
        if (!mayWait()) {
            return FALSE;
        }
        const Clock::time_point now = Clock::now();
        if (now < sentBy) {
            std::this_thread::sleep_for(std::min<Clock::duration>(
                std::clamp<Clock::duration>(
                    LineTime(std::min<DWORD>(DWORD(queued), n), m_dwBaudRate), QueuePollFloor,
                    StopCheckInterval),
                sentBy - now));
        } else {
            // On a grid from the line time on, so that the wake-ups' own delays do not add up.
            const Clock::duration step =
                now - sentBy < QueuePollFloor ? Clock::duration(QueuePollJustDue) : QueuePollFloor;
            std::this_thread::sleep_until(sentBy + ((now - sentBy) / step + 1) * step);
        }
    }
    while (tcdrain(fd) != 0) {
        if (errno != EINTR) {
            return Fail(errno);
        }
    }
    return TRUE;
}

BOOL CSerialPort::Discard() {
    if (m_hComm < 0) {
        return FALSE;
    }
    return tcflush(m_hComm, TCIOFLUSH) == 0 ? TRUE : Fail(errno);
}

int CSerialPort::OutputQueued() {
    int queued = 0;
    return ioctl(m_hComm, TIOCOUTQ, &queued) == 0 ? queued : -1;
}

bool CSerialPort::SwitchModemLine(int line, bool on) {
    return ioctl(m_hComm, on ? TIOCMBIS : TIOCMBIC, &line) == 0;
}

// Only a setting that the line took is kept: a refused one, or one made with no port open, turns
// its box back, and the next opening must not bring it in after all. A hung-up line fails here
// too, but its descriptor is left to the worker's next call: closing it from the dialog's thread
// could pull it from under a read.
BOOL CSerialPort::SetModemLine(int line, BOOL on, std::optional<bool>& remembered) {
    std::lock_guard lock(m_settingsMutex);
    if (m_hComm < 0 || !SwitchModemLine(line, on != FALSE)) {
        return FALSE;
    }
    remembered = on != FALSE;
    return TRUE;
}

BOOL CSerialPort::SetDtr(BOOL on) {
    return SetModemLine(TIOCM_DTR, on, m_dtrSet);
}

BOOL CSerialPort::SetRts(BOOL on) {
    return SetModemLine(TIOCM_RTS, on, m_rtsSet);
}
