#include "serial/serial_port.h"
#include "simulator/cdc_acm_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A pseudo-terminal whose slave the port opens as COM1; the test plays the device on the master.
class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        termios raw{};
        cfmakeraw(&raw);
        ASSERT_EQ(openpty(&m_master, &m_slave, nullptr, &raw, nullptr), 0);
        setenv("PELMORA_COM1", ttyname(m_slave), 1);
    }
    void TearDown() override {
        unsetenv("PELMORA_COM1");
        if (m_master >= 0) {
            close(m_master);
        }
        close(m_slave);
    }

    // Returns once the bytes wait in the port's input queue: the pseudo-terminal hands them
    // over asynchronously, and a discard must find them there.
    void DeviceSends(const std::vector<BYTE>& bytes) {
        int before = 0;
        ASSERT_EQ(ioctl(m_slave, FIONREAD, &before), 0);
        ASSERT_EQ(write(m_master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        for (int waited = 0; waited < 2000; ++waited) {
            int queued = 0;
            ioctl(m_slave, FIONREAD, &queued);
            if (queued >= before + int(bytes.size())) {
                return;
            }
            std::this_thread::sleep_for(1ms);
        }
        FAIL() << "bytes never reached the port";
    }
    // The line takes no more bytes, as when a device stops reading, until DeviceReadsAgain.
    void DeviceStopsReading() { ASSERT_EQ(tcflow(m_slave, TCOOFF), 0); }
    void DeviceReadsAgain() { ASSERT_EQ(tcflow(m_slave, TCOON), 0); }
    std::vector<BYTE> DeviceReceives(std::size_t n) {
        std::vector<BYTE> bytes(n);
        std::size_t got = 0;
        while (got < n) {
            const ssize_t count = read(m_master, bytes.data() + got, n - got);
            if (count <= 0) {
                break;
            }
            got += std::size_t(count);
        }
        bytes.resize(got);
        return bytes;
    }

    void ExpectEveryByteValuePassesBothWays(CSerialPort& port) {
        std::vector<BYTE> all(256);
        for (int k = 0; k < 256; ++k) {
            all[k] = BYTE(k);
        }
        ASSERT_TRUE(port.Write(all.data(), DWORD(all.size())));
        EXPECT_EQ(DeviceReceives(all.size()), all);

        DeviceSends(all);
        std::vector<BYTE> back(256);
        ASSERT_EQ(port.Read(back.data(), DWORD(back.size())), CSerialPort::ReadOk);
        EXPECT_EQ(back, all);
    }

    int m_master = -1;
    int m_slave = -1;
};

TEST(SerialPortPath, MapsComNamesToDevices) {
    setenv("PELMORA_COM3", "/dev/ttyUSB0", 1);
    unsetenv("PELMORA_COM9");
    const std::pair<const char*, const char*> cases[] = {
        {"COM3", "/dev/ttyUSB0"},
        {"COM9", "/dev/ttyS8"},
        {"COM10", ""},
        {"COM0", ""},
        {"com1", ""},
        {"", ""},
    };
    for (const auto& [name, path] : cases) {
        EXPECT_EQ(CSerialPort::DevicePath(name), path) << name;
    }
    unsetenv("PELMORA_COM3");
}

void ExpectEveryCallFailsAsOnAClosedPort(CSerialPort& port) {
    BYTE byte = 0;
    EXPECT_EQ(port.m_hComm, -1);
    EXPECT_EQ(port.Read(&byte, 1), CSerialPort::ReadError);
    EXPECT_FALSE(port.Write(&byte, 1));
    EXPECT_FALSE(port.SetBaudRate(115200));
    EXPECT_FALSE(port.SetReadTimeout(300));
    EXPECT_FALSE(port.Discard());
    EXPECT_FALSE(port.SetDtr(TRUE));
    EXPECT_FALSE(port.SetRts(TRUE));
}

TEST(SerialPortClosed, EveryOperationFails) {
    CSerialPort port;
    ExpectEveryCallFailsAsOnAClosedPort(port);
}

TEST_F(SerialPortTest, OpenFailsForUnknownPortsAndTriesAgainLater) {
    CSerialPort port;
    EXPECT_FALSE(port.Open("COM10", 38400));
    setenv("PELMORA_COM2", "/nonexistent/tty", 1);
    EXPECT_FALSE(port.Open("COM2", 38400));
    unsetenv("PELMORA_COM2");
    EXPECT_EQ(port.m_hComm, -1);
    EXPECT_TRUE(port.Open("COM1", 38400));
}

TEST_F(SerialPortTest, OpensRaw8N1AtTheGivenRate) {
    CSerialPort port;
    ASSERT_TRUE(port.Open("COM1", 38400));
    termios settings{};
    ASSERT_EQ(tcgetattr(m_slave, &settings), 0);
    EXPECT_EQ(cfgetospeed(&settings), speed_t(B38400));
    EXPECT_EQ(settings.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), tcflag_t(CS8));
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF), 0u);

    ASSERT_TRUE(port.SetBaudRate(115200));
    ASSERT_EQ(tcgetattr(m_slave, &settings), 0);
    EXPECT_EQ(cfgetospeed(&settings), speed_t(B115200));
    EXPECT_FALSE(port.SetBaudRate(12345));
}

TEST_F(SerialPortTest, EveryByteValuePassesBothWays) {
    CSerialPort port;
    ASSERT_TRUE(port.Open("COM1", 38400));
    ExpectEveryByteValuePassesBothWays(port);
}

TEST_F(SerialPortTest, OpenCleansUpWhatAnEarlierProgramLeftOnTheLine) {
    struct Row {
        const char* what;
        tcflag_t termios::*field;
        tcflag_t clear;
        tcflag_t set;
    };
    const Row rows[] = {
        {"parity check", &termios::c_iflag, 0, INPCK},
        {"parity errors ignored", &termios::c_iflag, 0, IGNPAR | INPCK},
        {"parity errors marked", &termios::c_iflag, 0, PARMRK},
        {"eighth bit stripped", &termios::c_iflag, 0, ISTRIP},
        {"breaks ignored", &termios::c_iflag, 0, IGNBRK},
        {"break interrupts", &termios::c_iflag, 0, BRKINT},
        {"NL to CR", &termios::c_iflag, 0, INLCR},
        {"CR ignored", &termios::c_iflag, 0, IGNCR},
        {"CR to NL", &termios::c_iflag, 0, ICRNL},
        {"upper to lower case", &termios::c_iflag, 0, IUCLC},
        {"XON/XOFF on output", &termios::c_iflag, 0, IXON},
        {"XON/XOFF on input", &termios::c_iflag, 0, IXOFF},
        {"any byte restarts output", &termios::c_iflag, 0, IXON | IXANY},
        {"bell on a full queue", &termios::c_iflag, 0, IMAXBEL},
        {"NL to CR NL", &termios::c_oflag, 0, OPOST | ONLCR},
        {"CR to NL", &termios::c_oflag, 0, OPOST | OCRNL},
        {"lower to upper case", &termios::c_oflag, 0, OPOST | OLCUC},
        {"no CR in column 0, NL returns", &termios::c_oflag, 0, OPOST | ONOCR | ONLRET},
        {"fill characters, tabs expanded", &termios::c_oflag, 0, OPOST | OFILL | NLDLY | XTABS},
        {"line editing", &termios::c_lflag, 0, ICANON},
        {"echo", &termios::c_lflag, 0, ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOKE},
        {"signal characters", &termios::c_lflag, 0, ISIG},
        {"extended input processing", &termios::c_lflag, 0, IEXTEN},
        {"output being flushed", &termios::c_lflag, 0, FLUSHO},
        {"hardware flow control", &termios::c_cflag, 0, CRTSCTS},
        {"odd parity", &termios::c_cflag, 0, PARENB | PARODD},
        {"two stop bits", &termios::c_cflag, 0, CSTOPB},
        {"seven data bits", &termios::c_cflag, CSIZE, CS7},
        {"receiver off", &termios::c_cflag, CREAD, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        termios left{};
        cfmakeraw(&left);
        left.*row.field = (left.*row.field & ~row.clear) | row.set;
        ASSERT_EQ(tcsetattr(m_slave, TCSANOW, &left), 0);

        CSerialPort port;
        if (!port.Open("COM1", 38400)) {
            ADD_FAILURE() << "line refused";
            continue;
        }
        termios settings{};
        ASSERT_EQ(tcgetattr(m_slave, &settings), 0);
        EXPECT_EQ(settings.c_iflag, 0u);
        EXPECT_EQ(settings.c_oflag, 0u);
        EXPECT_EQ(settings.c_lflag, 0u);
        EXPECT_EQ(settings.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS | CREAD | CLOCAL),
                  tcflag_t(CS8 | CREAD | CLOCAL));
        ExpectEveryByteValuePassesBothWays(port);
    }
}

TEST_F(SerialPortTest, ReadSizeAndTimerLeftByAnEarlierProgramDoNotHoldAnswers) {
    // {VMIN, VTIME}: left by programs that poll their port, that wait for a record, or that time
    // their reads in the driver.
    const std::pair<cc_t, cc_t> leftBehind[] = {{0, 0}, {5, 0}, {0, 10}};
    for (const auto& [vmin, vtime] : leftBehind) {
        SCOPED_TRACE(testing::Message() << "VMIN " << int(vmin) << ", VTIME " << int(vtime));
        termios left{};
        ASSERT_EQ(tcgetattr(m_slave, &left), 0);
        left.c_cc[VMIN] = vmin;
        left.c_cc[VTIME] = vtime;
        ASSERT_EQ(tcsetattr(m_slave, TCSANOW, &left), 0);

        CSerialPort port;
        ASSERT_TRUE(port.Open("COM1", 38400));
        termios settings{};
        ASSERT_EQ(tcgetattr(m_slave, &settings), 0);
        EXPECT_EQ(settings.c_cc[VMIN], 1);
        EXPECT_EQ(settings.c_cc[VTIME], 0);

        BYTE answer[2] = {};
        ASSERT_TRUE(port.SetReadTimeout(20));
        EXPECT_EQ(port.Read(answer, 1), CSerialPort::ReadTimeout) << "silence is no hang-up";

        ASSERT_TRUE(port.SetReadTimeout(3000));
        const BYTE request = 'f';
        ASSERT_TRUE(port.Write(&request, 1));
        std::thread device([&] {
            DeviceReceives(1);
            std::this_thread::sleep_for(20ms); // the read is waiting by then
            const BYTE reply[2] = {'<', '<'};
            (void)!write(m_master, reply, sizeof reply);
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(port.Read(answer, 2), CSerialPort::ReadOk);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms) << "the answer waited";
        device.join();
    }
}

TEST_F(SerialPortTest, ReadReportsWhetherAllBytesCame) {
    CSerialPort port;
    ASSERT_TRUE(port.Open("COM1", 38400));
    ASSERT_TRUE(port.SetReadTimeout(50));
    std::vector<BYTE> buffer(4, 0xEE);

    DeviceSends({1, 2, 3, 4, 5});
    EXPECT_EQ(port.Read(buffer.data(), 4), CSerialPort::ReadOk);
    EXPECT_EQ(buffer, (std::vector<BYTE>{1, 2, 3, 4}));
    EXPECT_EQ(port.Read(buffer.data(), 1), CSerialPort::ReadOk) << "the fifth byte stays queued";
    EXPECT_EQ(buffer[0], 5);

    buffer.assign(4, 0xEE);
    DeviceSends({7, 8});
    EXPECT_EQ(port.Read(buffer.data(), 4), CSerialPort::ReadTimeout);
    EXPECT_EQ(buffer, (std::vector<BYTE>{7, 8, 0xEE, 0xEE})) << "what came stands at the start";

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Read(buffer.data(), 1), CSerialPort::ReadTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms) << "must not give up early";
}

TEST_F(SerialPortTest, ReadTimeOutCountsFromTheStartOfTheCall) {
    CSerialPort port;
    ASSERT_TRUE(port.Open("COM1", 38400));
    ASSERT_TRUE(port.SetReadTimeout(100));
    // A device that keeps dribbling bytes must not keep the read waiting past its time.
    constexpr int dribbleBytes = 400;
    std::atomic<bool> readDone{false};
    std::atomic<int> sent{0};
    std::thread dribbler([&] {
        const BYTE byte = 0x55;
        while (!readDone && sent < dribbleBytes) {
            (void)!write(m_master, &byte, 1);
            ++sent;
            std::this_thread::sleep_for(5ms);
        }
    });
    std::vector<BYTE> buffer(1000);
    EXPECT_EQ(port.Read(buffer.data(), DWORD(buffer.size())), CSerialPort::ReadTimeout);
    readDone = true;
    dribbler.join();
    EXPECT_LT(sent, dribbleBytes);
}

// Descriptors of this process open on the character device `device`.
int DescriptorsOn(dev_t device) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat info {};
        if (stat(entry.path().c_str(), &info) == 0 && S_ISCHR(info.st_mode) &&
            info.st_rdev == device) {
            ++count;
        }
    }
    return count;
}

TEST_F(SerialPortTest, HangUpLetsGoOfTheDeviceAtOnce) {
    // The call that first meets the unplugged line.
    const std::pair<const char*, std::function<bool(CSerialPort&)>> firstCalls[] = {
        {"read",
         [](CSerialPort& port) {
             BYTE byte = 0;
             return port.Read(&byte, 1) == CSerialPort::ReadError;
         }},
        {"write",
         [](CSerialPort& port) {
             const BYTE byte = 'f';
             return !port.Write(&byte, 1);
         }},
        {"discard", [](CSerialPort& port) { return !port.Discard(); }},
        {"rate change", [](CSerialPort& port) { return !port.SetBaudRate(115200); }},
    };
    for (const auto& [what, fails] : firstCalls) {
        SCOPED_TRACE(what);
        int master = -1;
        int slave = -1;
        termios raw{};
        cfmakeraw(&raw);
        ASSERT_EQ(openpty(&master, &slave, nullptr, &raw, nullptr), 0);
        struct stat info {};
        ASSERT_EQ(fstat(slave, &info), 0);
        setenv("PELMORA_COM1", ttyname(slave), 1);
        close(slave); // the port is then the one holder of the device

        CSerialPort port;
        ASSERT_TRUE(port.Open("COM1", 38400));
        ASSERT_EQ(DescriptorsOn(info.st_rdev), 1);
        close(master); // the adapter is pulled out
        EXPECT_TRUE(fails(port));
        EXPECT_EQ(DescriptorsOn(info.st_rdev), 0) << "the dead device is still held";
        ExpectEveryCallFailsAsOnAClosedPort(port);

        // The adapter comes back, here as the fixture's line.
        setenv("PELMORA_COM1", ttyname(m_slave), 1);
        ASSERT_TRUE(port.Open("COM1", 38400));
        ExpectEveryByteValuePassesBothWays(port);
    }
}

TEST_F(SerialPortTest, WriteToADeviceThatStopsReadingFailsAtItsDeadline) {
    CSerialPort port;
    ASSERT_TRUE(port.Open("COM1", 115200));
    DeviceStopsReading();
    const BYTE request = 'f';
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(port.Write(&request, 1));
    // Twice the byte's line time and a second: a write still in time must not fail.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1000ms);

    DeviceReadsAgain();
    ASSERT_TRUE(port.Write(&request, 1));
    EXPECT_EQ(DeviceReceives(1), std::vector<BYTE>{'f'});
}

TEST_F(SerialPortTest, StopRequestEndsOnlyAWriteThatFellBehind) {
    CSerialPort port;
    std::atomic<BOOL> stop{TRUE};
    port.SetStopRequest(&stop);
    ASSERT_TRUE(port.Open("COM1", 115200));
    std::vector<BYTE> block(256, 0x33);
    ASSERT_TRUE(port.Write(block.data(), DWORD(block.size()))) << "the line kept pace";
    EXPECT_EQ(DeviceReceives(block.size()), block);

    DeviceStopsReading();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(port.Write(block.data(), DWORD(block.size())));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms) << "gave up only at the deadline";
}

// Counts the looks at a queue that cdc_acm reports.
class WatchedCdcAcmPort : public CdcAcmLikePort {
public:
    using CdcAcmLikePort::CdcAcmLikePort;
    int looks = 0;

protected:
    int OutputQueued() override {
        ++looks;
        return CdcAcmLikePort::OutputQueued();
    }
};

TEST_F(SerialPortTest, WriteOnACdcAcmPortEndsAsSoonAsItsCountClears) {
    // cdc_acm reports a whole transfer buffer until the bridge completes the transfer, which it
    // does only once the bytes are on the line: a frame or more after their line time, or a
    // latency timer later. A loader block at the boot rate: a second line time would add 67 ms.
    constexpr DWORD Rate = 38400;
    const std::vector<BYTE> block(256, 0x5A);
    const Clock::duration lineTime = CSerialPort::LineTime(block.size(), Rate);
    // Scheduling noise, under the thread sanitizer too, only ever makes a write slower, while a
    // wait that oversleeps the count makes every write slow: the fastest of a few is measured.
    constexpr int Writes = 5;
    constexpr auto Noise = 20ms;
    for (const Clock::duration lateness : std::vector<Clock::duration>{0ms, 500us, 1ms, 16ms}) {
        SCOPED_TRACE(testing::Message() << "count clears " << lateness / 1us << " us late");
        CdcAcmLikePort port(CdcAcmLikePort::FullSpeedBuffer, lateness);
        ASSERT_TRUE(port.Open("COM1", Rate));
        Clock::duration fastest = Clock::duration::max();
        for (int k = 0; k < Writes; ++k) {
            const auto start = Clock::now();
            ASSERT_TRUE(port.Write(block.data(), DWORD(block.size())));
            const auto took = Clock::now() - start;
            EXPECT_GE(took, lineTime + lateness) << "ended before its bytes were out";
            fastest = std::min(fastest, took);
            ASSERT_EQ(DeviceReceives(block.size()), block);
        }
        EXPECT_LT(fastest, lineTime + lateness + Noise);
    }
}

TEST_F(SerialPortTest, ACdcAcmCountThatNeverDrainsCostsNoCpu) {
    WatchedCdcAcmPort port(CdcAcmLikePort::HighSpeedBuffer, std::chrono::hours(1));
    std::atomic<BOOL> stop{TRUE}; // ends the write once it is behind, well before its deadline
    port.SetStopRequest(&stop);
    ASSERT_TRUE(port.Open("COM1", 115200));
    const BYTE request = 'f';
    const auto start = Clock::now();
    EXPECT_FALSE(port.Write(&request, 1));
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(port.looks, 2);
    // Once a millisecond, and three more in the first millisecond after the line time.
    EXPECT_LE(port.looks, elapsed / 1ms + 2 + 3) << "the count is polled without pause";
}

TEST_F(SerialPortTest, StopRequestLetsAWriteOnAUsbAdapterRunToItsEnd) {
    // The adapter takes the byte from the host's queue a latency timer after its line time: the
    // write has not fallen behind, so a Reset during the loader upload leaves the rate switch be.
    CdcAcmLikePort port(CdcAcmLikePort::FullSpeedBuffer, 20ms);
    std::atomic<BOOL> stop{TRUE};
    port.SetStopRequest(&stop);
    ASSERT_TRUE(port.Open("COM1", 38400));
    const BYTE request = 'f';
    EXPECT_TRUE(port.Write(&request, 1));
    EXPECT_EQ(DeviceReceives(1), std::vector<BYTE>{'f'});
}

TEST_F(SerialPortTest, WriteDropsWhatArrivedBeforeIt) {
    CSerialPort port;
    ASSERT_TRUE(port.Open("COM1", 38400));
    ASSERT_TRUE(port.SetReadTimeout(50));
    DeviceSends({':', ':'});
    const BYTE request = 'f';
    ASSERT_TRUE(port.Write(&request, 1));
    EXPECT_EQ(DeviceReceives(1), std::vector<BYTE>{'f'});
    DeviceSends({'<'});
    BYTE answer = 0;
    ASSERT_EQ(port.Read(&answer, 1), CSerialPort::ReadOk);
    EXPECT_EQ(answer, '<');
}

TEST_F(SerialPortTest, OpenAndDiscardDropPendingInput) {
    DeviceSends({':'});
    CSerialPort port;
    ASSERT_TRUE(port.Open("COM1", 38400));
    ASSERT_TRUE(port.SetReadTimeout(30));
    BYTE byte = 0;
    EXPECT_EQ(port.Read(&byte, 1), CSerialPort::ReadTimeout);
    DeviceSends({':'});
    EXPECT_TRUE(port.Discard());
    EXPECT_EQ(port.Read(&byte, 1), CSerialPort::ReadTimeout);
}

TEST_F(SerialPortTest, RateChangeKeepsReceivedBytes) {
    CSerialPort port;
    ASSERT_TRUE(port.Open("COM1", 38400));
    DeviceSends({'Z'});
    ASSERT_TRUE(port.SetBaudRate(115200));
    BYTE byte = 0;
    ASSERT_EQ(port.Read(&byte, 1), CSerialPort::ReadOk);
    EXPECT_EQ(byte, 'Z');
}

TEST_F(SerialPortTest, PortIsHeldExclusively) {
    std::optional<CSerialPort> first(std::in_place);
    CSerialPort second;
    ASSERT_TRUE(first->Open("COM1", 38400));
    EXPECT_FALSE(second.Open("COM1", 38400));
    EXPECT_EQ(second.m_hComm, -1);
    // Reopening the same port closes the old descriptor first, or its own lock would stop it.
    EXPECT_TRUE(first->Open("COM1", 38400));
    first.reset();
    EXPECT_TRUE(second.Open("COM1", 38400));
}

// A real line whose modem-line control the test sees, as a pseudo-terminal has none.
class ModemLineWatchPort : public CSerialPort {
public:
    using Switch = std::pair<int, bool>; // TIOCM_DTR or TIOCM_RTS, raised
    bool takesSettings = true;
    std::vector<Switch> switched; // every change tried

protected:
    bool SwitchModemLine(int line, bool on) override {
        switched.emplace_back(line, on);
        return takesSettings;
    }
};

TEST_F(SerialPortTest, ModemLinesKeepWhatTheBoxesLastSetAcrossOpens) {
    using Switch = ModemLineWatchPort::Switch;
    const std::vector<Switch> dtrOffRtsOn = {{TIOCM_DTR, false}, {TIOCM_RTS, true}};
    ModemLineWatchPort port;
    ASSERT_TRUE(port.Open("COM1", 38400));
    EXPECT_TRUE(port.switched.empty()) << "a line that no box has set stays as the driver has it";

    ASSERT_TRUE(port.SetDtr(FALSE));
    ASSERT_TRUE(port.SetRts(2));
    port.switched.clear();
    ASSERT_TRUE(port.Open("COM1", 38400));
    EXPECT_EQ(port.switched, dtrOffRtsOn) << "the reconnect raised them again";

    // Settings that did not take are not kept: their boxes spring back.
    port.takesSettings = false;
    EXPECT_FALSE(port.SetDtr(TRUE));
    port.takesSettings = true;
    EXPECT_FALSE(port.Open("COM10", 38400)); // no port open now
    EXPECT_FALSE(port.SetRts(FALSE));
    port.switched.clear();
    ASSERT_TRUE(port.Open("COM1", 38400));
    EXPECT_EQ(port.switched, dtrOffRtsOn);

    // A line that cannot take them still opens.
    port.takesSettings = false;
    EXPECT_TRUE(port.Open("COM1", 38400));
}

TEST_F(SerialPortTest, ModemLinesReportFailureOnALineWithoutThem) {
    // A pseudo-terminal has no DTR or RTS: the box handlers must learn that the line was not set.
    CSerialPort port;
    ASSERT_TRUE(port.Open("COM1", 38400));
    EXPECT_FALSE(port.SetDtr(TRUE));
    EXPECT_FALSE(port.SetRts(FALSE));
}

} // namespace
