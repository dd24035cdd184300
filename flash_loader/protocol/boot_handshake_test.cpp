/*
 * Checks the connect handshake from two sides. A scripted port plays fixed answers and records
 * writes, rates and time-outs, which allows failures and requests to be placed at an exact read or
 * write; a simulated device answers by itself and records the bytes and rates it received. In
 * both, the sequence of status reports shows how far the handshake came.
 */
#include "protocol/flash_protocol.h"
#include "protocol/scripted_port.h"
#include "protocol/status_text.h"
#include "simulator/sim_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;
using Answer = ScriptedPort::Answer;
using Fault = TargetDevice::Fault;
using Statuses = std::vector<LPARAM>;

// The four bytes before the last are the divisor: 115200 * 2^20 / 27000000 is 4473.9, cut to 4473,
// or 0x1179. A change of link rate or device clock changes this frame.
const Bytes SetBaudFrame = {0x7F, 0x00, 0x28, 0x44, 0x41, 0x00, 0x00, 0x11, 0x79, 0x65};

// The handshake over a scripted line.
struct ScriptedLink {
    ScriptedLink(std::deque<Answer> answers, BYTE blocks = 3, Bytes preamble = {})
        : loader(SimLink::Loader(blocks)), preamble(std::move(preamble)), blocks(blocks) {
        auto fake = std::make_unique<ScriptedPort>();
        fake->answers = std::move(answers);
        // Taken before ownership moves into the link; the pointer is valid as long as the link
        // keeps the port.
        port = fake.get();
        link = std::make_unique<CFlashProtocol>(std::move(fake),
                                                [this](DWORD ms) { pauses.push_back(ms); });
        link->Attach(&reports);
    }
    BOOL Connect() {
        return link->Connect("COM1", loader.data(), blocks, preamble.data(), BYTE(preamble.size()));
    }
    Bytes loader;
    Bytes preamble;
    BYTE blocks;
    ScriptedPort* port;
    ReportRecorder reports;
    std::vector<DWORD> pauses;
    std::unique_ptr<CFlashProtocol> link;
};

// Answers in the order they are read: the prompt, the second stage's two bytes, an acknowledgement
// each for the start byte, the length and the rate frame, and the echo of Z. Failure cases use a
// shortened or altered form of this list.
std::deque<Answer> GoodDevice() {
    return {ScriptedPort::Bytes({':'}), ScriptedPort::Bytes({';', '<'}),
            ScriptedPort::Bytes({'<'}), ScriptedPort::Bytes({'<'}),
            ScriptedPort::Bytes({'<'}), ScriptedPort::Bytes({'Z'})};
}

TEST(Connect, RunsTheHandshakeStepByStep) {
    std::deque<Answer> answers = GoodDevice();
    // Time-outs and other bytes in the prompt wait are passed over.
    answers.push_front(ScriptedPort::Bytes({'x'}));
    // Pushed to the front last, so the silence is read first, then x, then the prompt.
    answers.push_front(ScriptedPort::Silence());
    ScriptedLink link(answers, 3);
    ASSERT_TRUE(link.Connect());

    EXPECT_EQ(link.reports.Statuses(),
              (Statuses{StatusWaiting, StatusBoot1, StatusBoot2, StatusReady}));
    const Bytes& loader = link.loader;
    // One entry per write call, so the way the bytes are split is checked too: the count alone,
    // three blocks of 256, then the steps of the rate switch.
    const std::vector<Bytes> expected = {
        {3},
        Bytes(loader.begin(), loader.begin() + 256),
        Bytes(loader.begin() + 256, loader.begin() + 512),
        Bytes(loader.begin() + 512, loader.end()),
        {'f'},
        {10},
        SetBaudFrame,
        {'Z'},
    };
    EXPECT_EQ(link.port->writes, expected);
    // The boot rate appears twice because it is given when opening and then set again; the link
    // rate follows once the rate frame is acknowledged.
    EXPECT_EQ(link.port->rates, (std::vector<DWORD>{38400, 38400, 115200}));
    EXPECT_EQ(link.port->timeouts, (std::vector<DWORD>{300, 3000}));
    EXPECT_EQ(link.port->discards, 1);
    EXPECT_EQ(link.pauses, (std::vector<DWORD>{100, 100}));
}

// The reports tell where a connect ended. Errors up to the second stage's answer end in 0, the
// communication error, while any trouble in the rate switch ends in 5, the rate error. Opening and
// discarding fail before the first report, so those rows expect none.
TEST(Connect, FailuresReportAndEndTheConnect) {
    struct Case {
        const char* name;
        std::deque<Answer> answers;
        Statuses reports;
        // Index of the write that fails, counted from 0; -1 fails none. With a preamble, write 0
        // is the preamble, otherwise it is the block count, so 2 is the second block.
        int failWrite = -1;
        bool failOpen = false;
        bool failDiscard = false;
        Bytes preamble = {};
    };
    const Answer prompt = ScriptedPort::Bytes({':'});
    const Answer ready = ScriptedPort::Bytes({';', '<'});
    const Answer ack = ScriptedPort::Bytes({'<'});
    const Case cases[] = {
        {"port cannot be opened", {}, {}, -1, true},
        {"discard fails", {}, {}, -1, false, true},
        {"preamble write fails", {}, {1, 0}, 0, false, false, Bytes(34, 0xA5)},
        {"prompt wait read fails", {ScriptedPort::Failure()}, {1, 0}},
        {"block count write fails", {prompt}, {1, 0}, 0},
        {"block write fails", {prompt}, {1, 2, 0}, 2},
        {"no second-stage answer", {prompt}, {1, 2, 0}},
        {"half an answer", {prompt, {CSerialPort::ReadTimeout, {';'}}}, {1, 2, 0}},
        {"read error for the answer", {prompt, ScriptedPort::Failure()}, {1, 2, 0}},
        {"';' '>'", {prompt, ScriptedPort::Bytes({';', '>'})}, {1, 2, 0}},
        {"'<' ';'", {prompt, ScriptedPort::Bytes({'<', ';'})}, {1, 2, 0}},
        {"rate command refused", {prompt, ready, ack, ScriptedPort::Bytes({'>'})}, {1, 2, 3, 5}},
        {"no echo of Z", {prompt, ready, ack, ack, ack}, {1, 2, 3, 5}},
        {"rate command write fails", {prompt, ready}, {1, 2, 3, 5}, 5},
    };
    for (const Case& c : cases) {
        ScriptedLink link(c.answers, 3, c.preamble);
        link.port->failWrite = c.failWrite;
        link.port->failOpen = c.failOpen;
        link.port->failDiscard = c.failDiscard;
        EXPECT_FALSE(link.Connect()) << c.name;
        EXPECT_EQ(link.reports.Statuses(), c.reports) << c.name;
    }
}

TEST(Connect, StopRequestEndsThePromptWaitWithinOneRead) {
    // The prompt that comes with the stop request is not acted on.
    ScriptedLink link(
        {ScriptedPort::Silence(), ScriptedPort::Silence(), ScriptedPort::Bytes({':'})});
    link.port->onRead = [&](int readNumber) {
        // The third read delivers the prompt and the request together. Connect looks at the
        // request first, so the block count is never written.
        if (readNumber == 3) {
            link.link->m_bAbort = TRUE;
        }
    };
    EXPECT_FALSE(link.Connect());
    EXPECT_EQ(link.port->reads, 3);
    EXPECT_TRUE(link.port->writes.empty());
    EXPECT_EQ(link.reports.Statuses(), Statuses{StatusWaiting});
}

// Writes: 0 the block count, 1 to 3 the blocks, 4 to 7 the rate switch. Reads: 1 the prompt, 2
// the second stage's answer, 3 to 6 the rate switch's answers.
TEST(Connect, StopRequestOutsideThePromptWaitIsNotActedOnAndClosingEndsTheRest) {
    struct Case {
        const char* name;
        bool close; // otherwise a stop request
        int atWrite;
        int atRead;
        BOOL result;
        std::size_t writes;
    };
    // A full run makes 8 writes. Closing during write 1 still completes that block, giving 2
    // writes. Closing in read 2 lets the answer be taken, but the start byte of the rate switch is
    // not sent, so 4 remain; in read 3 the start byte has gone out, so 5.
    const Case cases[] = {
        {"stop request during the upload", false, 1, -1, TRUE, 8},
        {"stop request in the answer wait", false, -1, 2, TRUE, 8},
        {"closing during the first block", true, 1, -1, FALSE, 2},
        {"closing during the last block", true, 3, -1, FALSE, 4},
        {"closing in the answer wait", true, -1, 2, FALSE, 4},
        {"closing in the rate switch", true, -1, 3, FALSE, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLink link(GoodDevice());
        // One reference serves both kinds of request, so the two hooks below need not tell them
        // apart.
        std::atomic<BOOL>& request = c.close ? link.link->m_bClose : link.link->m_bAbort;
        link.port->onWrite = [&](int index) {
            if (index == c.atWrite) {
                request = TRUE;
            }
        };
        link.port->onRead = [&](int readNumber) {
            if (readNumber == c.atRead) {
                request = TRUE;
            }
        };
        EXPECT_EQ(link.Connect(), c.result);
        EXPECT_EQ(link.port->writes.size(), c.writes);
    }
}

TEST(ConnectToDevice, DeviceReceivesExactlyTheHandshake) {
    struct Case {
        BYTE blocks;
        BYTE preambleLength;
    };
    // With 0 blocks the device gets the count byte and no image, and the handshake still
    // completes.
    for (const Case c : {Case{2, 0}, Case{0, 0}, Case{3, 34}}) {
        SimulatedTarget::Options options;
        // The device has to be told how many preamble bytes precede the block count, otherwise it
        // could not tell one from the other.
        options.device.preambleLength = c.preambleLength;
        SimLink sim(options);
        Bytes preamble(c.preambleLength);
        for (std::size_t k = 0; k < preamble.size(); ++k) {
            preamble[k] = BYTE(0xC0 + k);
        }
        ASSERT_TRUE(sim.Connect(c.blocks, preamble)) << int(c.blocks);
        EXPECT_EQ(sim.reports.Statuses(),
                  (Statuses{StatusWaiting, StatusBoot1, StatusBoot2, StatusReady}));

        Bytes expected = preamble;
        expected.push_back(c.blocks);
        expected.insert(expected.end(), sim.loader.begin(), sim.loader.end());
        expected.insert(expected.end(), {'f', 10});
        expected.insert(expected.end(), SetBaudFrame.begin(), SetBaudFrame.end());
        expected.push_back('Z');
        EXPECT_EQ(sim.target.Received(), expected) << int(c.blocks);
        // One rate per received byte. Z is the sole byte sent after the switch, so the last entry
        // alone is the link rate.
        std::vector<DWORD> rates(expected.size(), 38400);
        rates.back() = 115200;
        EXPECT_EQ(sim.target.ReceivedRates(), rates);
    }
}

TEST(ConnectToDevice, ReconnectsToADeviceThatIsAlreadyUp) {
    SimLink sim;
    ASSERT_TRUE(sim.Connect());
    // Drops the first connect's reports so that the comparison sees the second handshake alone,
    // which must run in full again.
    sim.reports.Clear();
    ASSERT_TRUE(sim.Connect());
    EXPECT_EQ(sim.reports.Statuses(),
              (Statuses{StatusWaiting, StatusBoot1, StatusBoot2, StatusReady}));
}

TEST(ConnectToDevice, MisbehavingDeviceFailsTheConnect) {
    struct Case {
        const char* name;
        Fault fault;
        Statuses reports;
    };
    // The number in a fault picks the answer within the rate switch: 1 follows the start byte, 2
    // the length byte and 3 the frame. These all end in the rate error, while a wrong second-stage
    // answer ends in the communication error.
    const Case cases[] = {
        {"wrong second-stage answer", {Fault::Kind::WrongBoot2Ready}, {1, 2, 0}},
        {"start byte refused", {Fault::Kind::CorruptAnswer, 1}, {1, 2, 3, 5}},
        {"length byte refused", {Fault::Kind::CorruptAnswer, 2}, {1, 2, 3, 5}},
        {"rate frame refused", {Fault::Kind::CorruptAnswer, 3, 'A'}, {1, 2, 3, 5}},
        {"rate frame unanswered", {Fault::Kind::DropAnswer, 3, 'A'}, {1, 2, 3, 5}},
        {"Z not echoed", {Fault::Kind::NoBaudEcho}, {1, 2, 3, 5}},
    };
    for (const Case& c : cases) {
        SimLink sim;
        sim.target.InjectFault(c.fault);
        EXPECT_FALSE(sim.Connect()) << c.name;
        EXPECT_EQ(sim.reports.Statuses(), c.reports) << c.name;
    }
}

// The table is indexed by status code, so reordering either the codes or the texts alone would
// show the wrong message.
TEST(StatusText, TextsByCode) {
    EXPECT_STREQ(g_statusText[StatusCommError], "通信错误");
    EXPECT_STREQ(g_statusText[StatusWaiting], "等待从机连接");
    EXPECT_STREQ(g_statusText[StatusBoot1], "Boot1 运行");
    EXPECT_STREQ(g_statusText[StatusBoot2], "Boot2 运行");
    EXPECT_STREQ(g_statusText[StatusReady], "就绪");
    EXPECT_STREQ(g_statusText[StatusBaudError], "波特率设置错误");
}

} // namespace
