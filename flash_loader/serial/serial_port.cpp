#include "serial/serial_port.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Read time set by every opening; the handshake shortens it only while it waits for the prompt.
constexpr DWORD OpenReadTimeoutMs = 3000;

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

// The settings that make the line raw 8N1 without flow control: a driver that silently refused
// one of them would garble or stall the protocol, so they are read back after every change.
bool IsRawLine(const termios& actual, speed_t speed) {
    constexpr tcflag_t cflagMask = CSIZE | PARENB | CSTOPB | CLOCAL | CREAD | CRTSCTS;
    constexpr tcflag_t iflagMask = IXON | IXOFF | ISTRIP | INLCR | IGNCR | ICRNL | PARMRK | INPCK;
    constexpr tcflag_t lflagMask = ICANON | ECHO | ISIG | IEXTEN;
    return cfgetispeed(&actual) == speed && cfgetospeed(&actual) == speed &&
           (actual.c_cflag & cflagMask) == (CS8 | CLOCAL | CREAD) &&
           (actual.c_iflag & iflagMask) == 0 && (actual.c_oflag & OPOST) == 0 &&
           (actual.c_lflag & lflagMask) == 0;
}

} // namespace

CSerialPort::CSerialPort() = default;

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
    close(m_hComm);
    m_hComm = -1;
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

        const speed_t speed = SpeedFor(baudRate);
        termios settings{};
        if (speed == B0 || tcgetattr(fd, &settings) != 0) {
            return FALSE;
        }
        cfmakeraw(&settings);
        settings.c_cflag |= CLOCAL | CREAD;
        settings.c_cflag &= ~(CRTSCTS | CSTOPB | PARENB);
        settings.c_iflag &= ~(IXON | IXOFF | IXANY);
        cfsetispeed(&settings, speed);
        cfsetospeed(&settings, speed);
        termios actual{};
        if (tcsetattr(fd, TCSANOW, &settings) != 0 || tcgetattr(fd, &actual) != 0 ||
            !IsRawLine(actual, speed)) {
            return FALSE;
        }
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
    if (m_hComm < 0 || speed == B0 || tcgetattr(m_hComm, &settings) != 0) {
        return FALSE;
    }
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    termios actual{};
    return tcsetattr(m_hComm, TCSANOW, &settings) == 0 && tcgetattr(m_hComm, &actual) == 0 &&
                   cfgetospeed(&actual) == speed
               ? TRUE
               : FALSE;
}

BOOL CSerialPort::SetReadTimeout(DWORD milliseconds) {
    if (m_hComm < 0) {
        return FALSE;
    }
    m_readTimeoutMs = milliseconds;
    return TRUE;
}

int CSerialPort::Read(BYTE* buffer, DWORD n) {
    using Clock = std::chrono::steady_clock;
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
            return ReadError; // hung up or failed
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
            return ReadError;
        }
    }
    return ReadOk;
}

BOOL CSerialPort::Write(const BYTE* bytes, DWORD n) {
    const int fd = m_hComm;
    // Only unread input is dropped: a drained write leaves nothing to go out, and flushing the
    // output of a pseudo-terminal would throw away bytes the other side has not read yet.
    if (fd < 0 || tcflush(fd, TCIFLUSH) != 0) {
        return FALSE;
    }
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
            pollfd watch{fd, POLLOUT, 0};
            if (poll(&watch, 1, -1) < 0 && errno != EINTR) {
                return FALSE;
            }
            if (watch.revents & (POLLERR | POLLNVAL | POLLHUP)) {
                return FALSE;
            }
            continue;
        }
        return FALSE;
    }
    while (tcdrain(fd) != 0) {
        if (errno != EINTR) {
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CSerialPort::Discard() {
    return m_hComm >= 0 && tcflush(m_hComm, TCIOFLUSH) == 0 ? TRUE : FALSE;
}

BOOL CSerialPort::SetModemLine(int line, BOOL on) {
    std::lock_guard lock(m_settingsMutex);
    return m_hComm >= 0 && ioctl(m_hComm, on ? TIOCMBIS : TIOCMBIC, &line) == 0 ? TRUE : FALSE;
}

BOOL CSerialPort::SetDtr(BOOL on) {
    return SetModemLine(TIOCM_DTR, on);
}

BOOL CSerialPort::SetRts(BOOL on) {
    return SetModemLine(TIOCM_RTS, on);
}
