#include "serial/serial_port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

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

TEST(SerialPortClosed, EveryOperationFails) {
    CSerialPort port;
    BYTE byte = 0;
    EXPECT_EQ(port.Read(&byte, 1), CSerialPort::ReadError);
    EXPECT_FALSE(port.Write(&byte, 1));
    EXPECT_FALSE(port.SetBaudRate(115200));
    EXPECT_FALSE(port.SetReadTimeout(300));
    EXPECT_FALSE(port.Discard());
    EXPECT_FALSE(port.SetDtr(TRUE));
    EXPECT_FALSE(port.SetRts(FALSE));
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

TEST_F(SerialPortTest, ReadFailsWhenTheLineHangsUp) {
    CSerialPort port;
    ASSERT_TRUE(port.Open("COM1", 38400));
    close(m_master);
    m_master = -1;
    BYTE byte = 0;
    EXPECT_EQ(port.Read(&byte, 1), CSerialPort::ReadError);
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

TEST_F(SerialPortTest, ModemLinesReportFailureOnALineWithoutThem) {
    // A pseudo-terminal has no DTR or RTS: the box handlers must learn that the line was not set.
    CSerialPort port;
    ASSERT_TRUE(port.Open("COM1", 38400));
    EXPECT_FALSE(port.SetDtr(TRUE));
    EXPECT_FALSE(port.SetRts(FALSE));
}

} // namespace
