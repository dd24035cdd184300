/*
 * Runs a TargetDevice on its own thread behind the master side of a pseudo-terminal, so that a
 * host can open the slave side like a serial port. A pass of Run asks the device when it next
 * needs attention, polls the line and an eventfd until then, feeds what it read to Receive, calls
 * Tick and writes the gathered answer with Send. m_mutex guards the device and the read counters,
 * which other threads reach through the public methods. A change to what the thread waits for must
 * be followed by Wake.
 */
#include "simulator/simulated_target.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <termios.h>

namespace {

using Clock = TargetDevice::Clock;

constexpr DWORD BitsPerByte = 10; // 8N1: start bit, 8 data bits, stop bit

DWORD RateOf(speed_t speed) {
    switch (speed) {
    case B1200:
        return 1200;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    case B230400:
        return 230400;
    case B460800:
        return 460800;
    case B921600:
        return 921600;
    default:
        return 0;
    }
}

} // namespace

SimulatedTarget::SimulatedTarget() : SimulatedTarget(Options{}) {}

SimulatedTarget::SimulatedTarget(Options options)
    : m_paceBaud(options.paceBaud), m_device(options.device), m_readLimit(options.readLimit) {
    termios raw{};
    cfmakeraw(&raw);
    cfsetispeed(&raw, B38400);
    cfsetospeed(&raw, B38400);
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    m_master = UniqueFd(master);
    m_slave = UniqueFd(slave);
    // Non-blocking, so that a full host input makes the write in Send fail at once instead of
    // hanging the device thread.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    m_slavePath = ttyname(slave);
    m_wake = UniqueFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    // Started last, because Run uses the descriptors and members set up above.
    m_thread = std::thread([this] { Run(); });
}

SimulatedTarget::~SimulatedTarget() {
    // The flag is set before the wake-up, so the woken thread is sure to see it; the join comes
    // before the members the thread uses are destroyed.
    m_stop = true;
    Wake();
    m_thread.join();
}

void SimulatedTarget::Wake() {
    const std::uint64_t one = 1;
    (void)!write(m_wake.get(), &one, sizeof one);
}

// Line settings belong to the terminal and not to a descriptor, so m_slave shows the rate that the
// host set through its own.
DWORD SimulatedTarget::HostRate() const {
    termios settings{};
    return tcgetattr(m_slave.get(), &settings) == 0 ? RateOf(cfgetospeed(&settings)) : 0;
}

void SimulatedTarget::PaceLine(std::size_t bytes) {
    if (m_paceBaud == 0) {
        return;
    }
    const auto byteTime = std::chrono::nanoseconds(1'000'000'000ull * BitsPerByte / m_paceBaud);
    // An idle line counts from now, a busy one from the end of what is already queued, so a
    // 10-byte request and a 1-byte answer take 11 byte times together.
    m_lineFree = std::max(m_lineFree, Clock::now()) + byteTime * bytes;
}

void SimulatedTarget::WaitUntil(Clock::time_point due) {
    // A sleep alone wakes tens of microseconds late, four times per paced chunk; the last
    // stretch is spun so that the line runs at its rate.
    constexpr auto spin = std::chrono::microseconds(300);
    if (due - Clock::now() > spin) {
        std::this_thread::sleep_until(due - spin);
    }
    while (Clock::now() < due) {
    }
}

void SimulatedTarget::Send(const std::vector<BYTE>& bytes) {
    // The answer reaches the host once the request and then the answer have crossed the line:
    // one wait per exchange, so that wake-up delays do not add up.
    PaceLine(bytes.size());
    if (m_paceBaud != 0) {
        WaitUntil(m_lineFree);
    }
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = write(m_master.get(), bytes.data() + sent, bytes.size() - sent);
        if (count > 0) {
            sent += static_cast<std::size_t>(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            return; // the host's input is full: the bytes are lost, as on a real line
        }
    }
}

void SimulatedTarget::Run() {
    std::vector<BYTE> in(512);
    std::vector<BYTE> out;
    while (!m_stop) {
        Clock::time_point next;
        std::size_t readable = 0;
        {
            std::lock_guard lock(m_mutex);
            next = m_device.NextTick(Clock::now());
            // Capping the read keeps m_bytesRead from passing the limit: with a limit of 600 and
            // 512 bytes read, at most 88 are taken next, and then 0.
            readable = std::min(in.size(), m_readLimit - m_bytesRead);
        }
        int timeoutMs = -1;
        if (next != Clock::time_point::max()) {
            // Rounded up, since 0.4 ms cut to 0 would make poll return at once, over and over,
            // until the time came; a time already past gives 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
            timeoutMs = static_cast<int>(std::max<long long>(0, left.count()));
        }
        // A device that stopped reading does not even look at the line.
        pollfd watch[2] = {{readable > 0 ? m_master.get() : -1, POLLIN, 0},
                           {m_wake.get(), POLLIN, 0}};
        if (poll(watch, 2, timeoutMs) < 0 && errno != EINTR) {
            return;
        }
        // The count has to be read out, or the eventfd would stay readable and end each later poll
        // at once.
        if (watch[1].revents & POLLIN) {
            std::uint64_t wakes = 0;
            (void)!read(m_wake.get(), &wakes, sizeof wakes);
            if (m_stop) {
                return;
            }
        }
        const DWORD hostRate = HostRate();
        if (watch[0].revents & POLLIN) {
            const ssize_t count = read(m_master.get(), in.data(), readable);
            if (count < 0 && errno != EAGAIN && errno != EINTR) {
                return;
            }
            if (count > 0) {
                PaceLine(static_cast<std::size_t>(count));
                std::lock_guard lock(m_mutex);
                m_bytesRead += static_cast<std::size_t>(count);
                for (ssize_t k = 0; k < count; ++k) {
                    m_device.Receive(in[k], hostRate, Clock::now(), out);
                }
            }
        }
        {
            // Tick follows Receive, so bytes already read are handled before a changed host rate
            // can reset the device.
            std::lock_guard lock(m_mutex);
            m_device.Tick(hostRate, Clock::now(), out);
        }
        // Sent without the lock, because a paced answer can take long and callers on other threads
        // would wait with it.
        if (!out.empty()) {
            Send(out);
            out.clear();
        }
    }
}

void SimulatedTarget::InjectFault(const TargetDevice::Fault& fault) {
    {
        std::lock_guard lock(m_mutex);
        m_device.InjectFault(fault);
    }
    Wake();
}

int SimulatedTarget::PendingFaults() const {
    std::lock_guard lock(m_mutex);
    return m_device.PendingFaults();
}

void SimulatedTarget::Reboot() {
    {
        std::lock_guard lock(m_mutex);
        m_device.Reboot();
        // A device that is reset loses what it had not read yet.
        tcflush(m_master.get(), TCIFLUSH);
    }
    Wake();
}

// Counting and feeding share one lock in Run, so true also means that the device has processed the
// last byte allowed.
bool SimulatedTarget::StoppedReading() const {
    std::lock_guard lock(m_mutex);
    return m_bytesRead >= m_readLimit;
}

void SimulatedTarget::ReadAgain() {
    {
        std::lock_guard lock(m_mutex);
        m_readLimit = std::numeric_limits<std::size_t>::max();
    }
    // While the limit held, the poll left the line out, so bytes already waiting would not end it
    // without this.
    Wake();
}

std::vector<BYTE> SimulatedTarget::Received() const {
    std::lock_guard lock(m_mutex);
    return m_device.Received();
}

std::vector<DWORD> SimulatedTarget::ReceivedRates() const {
    std::lock_guard lock(m_mutex);
    return m_device.ReceivedRates();
}

std::vector<TargetDevice::Command> SimulatedTarget::Commands() const {
    std::lock_guard lock(m_mutex);
    return m_device.Commands();
}

void SimulatedTarget::ClearLog() {
    std::lock_guard lock(m_mutex);
    m_device.ClearLog();
}

std::vector<BYTE> SimulatedTarget::ReadFlash(DWORD address, DWORD length) const {
    std::lock_guard lock(m_mutex);
    const auto& flash = m_device.Flash();
    return {flash.begin() + address, flash.begin() + address + length};
}

// Bytes are stored as given, so unlike a program command this can turn 0 bits back to 1.
void SimulatedTarget::WriteFlash(DWORD address, const std::vector<BYTE>& bytes) {
    std::lock_guard lock(m_mutex);
    std::copy(bytes.begin(), bytes.end(), m_device.Flash().begin() + address);
}
