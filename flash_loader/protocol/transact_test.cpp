/*
 * Runs Transact and SendRaw against a ScriptedPort, with pauses recorded instead of slept. A test
 * scripts what the reads return, or hooks into them, then compares the result with the writes the
 * port recorded. Together the cases set out the retry rule: an answer or a port error ends the
 * exchange, while silence leads to a pause, a filler write and another read, up to a limit.
 */
#include "protocol/flash_protocol.h"
#include "protocol/scripted_port.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;
using Answer = ScriptedPort::Answer;

const Bytes Filler(CFlashProtocol::ResyncFillerLength, 0x00);

// The callback captures this, so a Link must stay where it was built.
struct Link {
    explicit Link(std::deque<Answer> answers) {
        auto fake = std::make_unique<ScriptedPort>();
        fake->answers = std::move(answers);
        // The protocol takes ownership of the port; this plain pointer is good only while link
        // lives.
        port = fake.get();
        link = std::make_unique<CFlashProtocol>(std::move(fake),
                                                [this](DWORD ms) { pauses.push_back(ms); });
    }
    int Transact(const Bytes& bytes) { return link->Transact(bytes.data(), DWORD(bytes.size())); }
    ScriptedPort* port;
    std::vector<DWORD> pauses;
    // Declared last and so destroyed first, while the pauses its callback writes to still exist.
    std::unique_ptr<CFlashProtocol> link;
};

TEST(Transact, AnswerDecidesAtOnce) {
    struct Case {
        BYTE answer;
        int expected;
    };
    // Of these bytes only '<' is an acceptance; '=' (0x3D) lies right between '<' (0x3C) and '>'
    // (0x3E).
    const Case cases[] = {{'<', CFlashProtocol::Accepted},
                          {'>', CFlashProtocol::Refused},
                          {0x00, CFlashProtocol::Refused},
                          {'=', CFlashProtocol::Refused}};
    for (const Case& c : cases) {
        Link link({ScriptedPort::Bytes({c.answer})});
        EXPECT_EQ(link.Transact({'f'}), c.expected) << int(c.answer);
        EXPECT_EQ(link.port->writes, std::vector<Bytes>{{'f'}}) << "no filler after an answer";
    }
}

TEST(Transact, SilenceIsResynchronisedUntilTheDeviceTalks) {
    // Three silent reads cost three pauses and three fillers; the fourth read brings '?', which
    // ends the exchange without counting as a refusal of the command.
    Link link({ScriptedPort::Silence(), ScriptedPort::Silence(), ScriptedPort::Silence(),
               ScriptedPort::Bytes({'?'})});
    EXPECT_EQ(link.Transact({'f'}), CFlashProtocol::Resynchronised);
    EXPECT_EQ(link.port->writes, (std::vector<Bytes>{{'f'}, Filler, Filler, Filler}));
    EXPECT_EQ(link.pauses, (std::vector<DWORD>{1000, 1000, 1000}));
}

TEST(Transact, ResynchronisationGivesUpOnADeviceThatStaysSilent) {
    Link link({});
    EXPECT_EQ(link.Transact({'f'}), CFlashProtocol::PortFailure);
    // The command itself plus one filler per pass.
    EXPECT_EQ(link.port->writes.size(), 1u + CFlashProtocol::ResyncPassLimit);
    EXPECT_EQ(link.port->writes.back(), Filler);
}

TEST(Transact, StopRequestEndsTheResynchronisation) {
    Link link({});
    link.port->onRead = [&](int readNumber) {
        // Read 1 follows the command, reads 2 and 3 a filler each. The hook runs before the third
        // read returns its timeout, so the stop is seen before a third filler goes out.
        if (readNumber == 3) {
            link.link->m_bAbort = TRUE;
        }
    };
    EXPECT_EQ(link.Transact({'f'}), CFlashProtocol::PortFailure);
    EXPECT_EQ(link.port->reads, 3);
    EXPECT_EQ(link.port->writes.size(), 3u) << "no filler after the stop request";
}

TEST(Transact, PortFailuresGiveThree) {
    struct Case {
        const char* name;
        std::deque<Answer> answers;
        int failWrite;
    };
    // Writes count from 0, so 0 fails the command and 1 the first filler, which needs a silent
    // read before it; -1 matches no write.
    const Case cases[] = {
        {"first write", {}, 0},
        {"filler write", {ScriptedPort::Silence()}, 1},
        {"first read", {ScriptedPort::Failure()}, -1},
        {"read after filler", {ScriptedPort::Silence(), ScriptedPort::Failure()}, -1},
    };
    for (const Case& c : cases) {
        Link link(c.answers);
        link.port->failWrite = c.failWrite;
        EXPECT_EQ(link.Transact({'f'}), CFlashProtocol::PortFailure) << c.name;
    }
}

TEST(SendRaw, TellsWhetherTheBytesWentOut) {
    Link link({});
    const Bytes preamble(34, 0x5A);
    EXPECT_TRUE(link.link->SendRaw(preamble.data(), 34));
    EXPECT_EQ(link.port->writes, std::vector<Bytes>{preamble});
    // The first call was write 0, so this fails the second.
    link.port->failWrite = 1;
    EXPECT_FALSE(link.link->SendRaw(preamble.data(), 34));
    EXPECT_TRUE(link.port->reads == 0) << "nothing is read";
}

} // namespace
