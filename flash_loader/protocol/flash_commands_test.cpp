/*
 * Checks erase, program and read-back down to the commands, bytes and percentages they produce.
 * The FlashCommands fixture and the fault tests run the protocol against a simulated device that
 * logs what it receives and can be told to misbehave; ScriptedFlash puts a port with prepared
 * answers beneath it instead. Logs and reports pile up across operations, so cases that share a
 * link clear both before the next one. Expected percentages follow the rounding down of the
 * integer division in the protocol.
 */
#include "protocol/flash_protocol.h"
#include "protocol/scripted_port.h"
#include "simulator/sim_link.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;
using Command = TargetDevice::Command;
using Fault = TargetDevice::Fault;
using Percentages = std::vector<WPARAM>;
constexpr BYTE NP = CFlashProtocol::NoProgress;

// What the host sends for these commands: start byte, length byte and frame for each.
Bytes Traffic(const std::vector<Command>& commands) {
    Bytes bytes;
    for (const Command& c : commands) {
        const DWORD n = DWORD(c.data.size());
        Bytes frame(10 + n);
        // Uses the protocol's own BuildFrame, so a comparison with this checks the number, order
        // and content of frames but not their layout.
        CFlashProtocol::BuildFrame(frame.data(), c.letter, c.address, c.data.data(), n, c.progress);
        bytes.push_back('f');
        bytes.push_back(BYTE(10 + n));
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return bytes;
}

// The same seed gives the same bytes in every run, as the standard fixes the output of mt19937.
// The remainder lies in 0 to 254.
Bytes Pattern(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(n);
    for (BYTE& b : bytes) {
        b = BYTE(random() % 255); // never 0xFF, so no chunk is blank
    }
    return bytes;
}

// A device that is up and whose log starts empty.
class FlashCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.Connect());
        sim.target.ClearLog();
        sim.reports.Clear();
    }
    // Comparing raw bytes as well as decoded commands can expose stray traffic, such as resync
    // filler, that belongs to no command.
    void ExpectCommands(const std::vector<Command>& expected) {
        EXPECT_EQ(sim.target.Commands(), expected);
        EXPECT_EQ(sim.target.Received(), Traffic(expected));
    }
    SimLink sim;
};

// The lists run in parallel: progress must be at least as long as addresses.
std::vector<Command> Erases(std::vector<DWORD> addresses, std::vector<BYTE> progress) {
    std::vector<Command> commands;
    for (std::size_t k = 0; k < addresses.size(); ++k) {
        commands.push_back({'B', addresses[k], {}, progress[k]});
    }
    return commands;
}

// The walks cross from small to large blocks at 0x10000 and from large to small at 0x1F0000. Over
// 0x20000 bytes a 4 KB block is worth 20/32 of a percent, so the first rounds down to 0 and
// carries NP, the second gives 1 and the third NP again, while a 64 KB block adds 10. The final 20
// appears twice, from the loop and from the closing report.
TEST_F(FlashCommands, EraseWalksTheBlockTable) {
    std::vector<DWORD> low;
    for (DWORD a = 0; a < 0x10000; a += 0x1000) {
        low.push_back(a);
    }
    std::vector<DWORD> top = {0x1E0000};
    for (DWORD a = 0x1F0000; a < 0x200000; a += 0x1000) {
        top.push_back(a);
    }
    std::vector<DWORD> lowAndLarge = low;
    lowAndLarge.push_back(0x10000);
    struct Case {
        DWORD length, address;
        std::vector<Command> commands;
        Percentages reports;
    };
    const Case cases[] = {
        {0x20000,
         0,
         Erases(lowAndLarge, {NP, 1, NP, 2, 3, NP, 4, 5, NP, 6, NP, 7, 8, NP, 9, 10, 20}),
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 20}},
        {0x20000,
         0x1E0000,
         Erases(top, {10, NP, 11, NP, 12, 13, NP, 14, 15, NP, 16, NP, 17, 18, NP, 19, 20}),
         {0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 20}},
        {0x8000, 0x10000, Erases({0x10000}, {20}), {0, 20, 20}},
        {0x1000, 0x10800, Erases({0x10000}, {20}), {0, 20, 20}},
        {0, 0x10000, {}, {0, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.length << " at " << c.address);
        EXPECT_TRUE(sim.link.Erase(c.length, c.address));
        ExpectCommands(c.commands);
        EXPECT_EQ(sim.reports.Percentages(), c.reports);
        sim.target.ClearLog();
        sim.reports.Clear();
    }
}

// For 1000 bytes the first chunk ends at 20 + 80 * 128 / 1000 = 30 and the fifth at 20 + 51 = 71;
// the last holds 1000 - 896 = 104 bytes. The mostly blank image sends its third chunk alone, with
// 44 bytes, yet reports 54 and 88 for the two it skips. Address 0x10800 goes out as 0x10000.
TEST_F(FlashCommands, ProgramSendsChunksAndSkipsBlankOnes) {
    const Bytes image = Pattern(1000, 1);
    Bytes mostlyBlank(300, 0xFF);
    std::fill(mostlyBlank.begin() + 256, mostlyBlank.end(), 0x42);
    const Bytes unaligned = Pattern(200, 2);

    std::vector<Command> full;
    const BYTE fullProgress[] = {30, 40, 50, 60, 71, 81, 91, 100};
    for (DWORD k = 0; k < 8; ++k) {
        const auto from = image.begin() + k * 128;
        full.push_back(
            {'C', 0x3000 + k * 128, {from, from + (k < 7 ? 128 : 104)}, fullProgress[k]});
    }
    struct Case {
        const Bytes* data;
        DWORD address;
        std::vector<Command> commands;
        Percentages reports;
    };
    const Bytes empty;
    const Case cases[] = {
        {&image, 0x3000, full, {20, 30, 40, 50, 60, 71, 81, 91, 100, 100}},
        {&mostlyBlank, 0x5000, {{'C', 0x5100, Bytes(44, 0x42), 100}}, {20, 54, 88, 100, 100}},
        {&unaligned,
         0x10800,
         {{'C', 0x10000, {unaligned.begin(), unaligned.begin() + 128}, 71},
          {'C', 0x10080, {unaligned.begin() + 128, unaligned.end()}, 100}},
         {20, 71, 100, 100}},
        {&empty, 0x3000, {}, {20, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.data->size() << " bytes at " << std::hex << c.address);
        EXPECT_TRUE(sim.link.Program(c.data->data(), DWORD(c.data->size()), c.address));
        ExpectCommands(c.commands);
        EXPECT_EQ(sim.reports.Percentages(), c.reports);
        sim.target.ClearLog();
        sim.reports.Clear();
    }
    // Looks at the simulated flash directly, so ReadBack has no part in the verdict. The later
    // cases write elsewhere.
    EXPECT_EQ(sim.target.ReadFlash(0x3000, 1000), image);
}

// The range starts 0x10 into a sector, and ReadBack, unlike Program, does not round that down. The
// third command still fetches 128 bytes, of which 300 - 256 = 44 belong to the range; the ten 0xEE
// bytes at the end show that the rest is not copied.
TEST_F(FlashCommands, ReadBackCopiesOnlyTheRange) {
    const Bytes flash = Pattern(512, 3);
    sim.target.WriteFlash(0x10000, flash);
    Bytes destination(310, 0xEE);
    EXPECT_TRUE(sim.link.ReadBack(destination.data(), 300, 0x10010));
    ExpectCommands({{'D', 0x10010, {}, 42}, {'D', 0x10090, {}, 85}, {'D', 0x10110, {}, 100}});
    EXPECT_EQ(sim.reports.Percentages(), (Percentages{0, 42, 85, 100, 100}));
    EXPECT_EQ(Bytes(destination.begin(), destination.begin() + 300),
              Bytes(flash.begin() + 0x10, flash.begin() + 0x10 + 300));
    EXPECT_EQ(Bytes(destination.begin() + 300, destination.end()), Bytes(10, 0xEE));

    sim.target.ClearLog();
    sim.reports.Clear();
    EXPECT_TRUE(sim.link.ReadBack(destination.data(), 0, 0x10010));
    ExpectCommands({});
    EXPECT_EQ(sim.reports.Percentages(), (Percentages{0, 100}));
}

// ReadBack moves its last percentage only after success, so the repeat carries 100 again and not
// NoProgress. The two reports of 100 come from the loop and the close, not from the two attempts.
TEST_F(FlashCommands, BadReplyIsAskedForAgainWithTheSameProgressByte) {
    sim.target.InjectFault({Fault::Kind::BadReplyCrc});
    const Bytes flash = Pattern(128, 4);
    sim.target.WriteFlash(0x20000, flash);
    Bytes destination(128);
    EXPECT_TRUE(sim.link.ReadBack(destination.data(), 128, 0x20000));
    ExpectCommands({{'D', 0x20000, {}, 100}, {'D', 0x20000, {}, 100}});
    EXPECT_EQ(sim.reports.Percentages(), (Percentages{0, 100, 100}));
    EXPECT_EQ(destination, flash);
}

// Each way a device can fail a command, which the host must get over without a trace.
TEST(FlashCommandsWithFaults, EveryMisbehaviourIsRecovered) {
    // Step numbers follow SendCommand: 1 start byte, 2 length byte, 3 frame, 4 result or read
    // reply. A letter ties the fault to one command.
    const Fault cases[] = {
        {Fault::Kind::DropAnswer, 1},
        {Fault::Kind::DropAnswer, 2},
        {Fault::Kind::DropAnswer, 3, 'C'},
        {Fault::Kind::DropAnswer, 4, 'C'},
        {Fault::Kind::DropAnswer, 4, 'B'},
        {Fault::Kind::DropAnswer, 4, 'D'},
        {Fault::Kind::CorruptAnswer, 1},
        {Fault::Kind::CorruptAnswer, 2},
        {Fault::Kind::CorruptAnswer, 3, 'D'},
        {Fault::Kind::Silence, 2, 0, 1, 0, std::chrono::milliseconds(100)},
        {Fault::Kind::FailResult, 4, 'B'},
        {Fault::Kind::FailResult, 4, 'C', 3},
        {Fault::Kind::BadReplyCrc, 4, 'D', 2},
    };
    // Four erase blocks and 128 chunks each way.
    const DWORD address = 0x8000;
    const Bytes image = Pattern(0x4000, 5);
    for (Fault fault : cases) {
        SCOPED_TRACE(testing::Message() << "fault " << int(fault.kind) << " at step " << fault.step
                                        << " of " << (fault.command ? fault.command : '*'));
        SimLink sim;
        ASSERT_TRUE(sim.Connect());
        fault.after = 3; // well into the operation
        sim.target.InjectFault(fault);
        Bytes back(image.size());
        ASSERT_TRUE(sim.link.Erase(DWORD(image.size()), address));
        ASSERT_TRUE(sim.link.Program(image.data(), DWORD(image.size()), address));
        ASSERT_TRUE(sim.link.ReadBack(back.data(), DWORD(back.size()), address));
        // A fault that had not fired would let the case pass without testing it.
        EXPECT_EQ(sim.target.PendingFaults(), 0);
        EXPECT_EQ(back, image);
        EXPECT_EQ(sim.reports.Percentages().back(), 100u);
    }
}

// From address 0 a mebibyte takes 16 small and 15 large erase blocks and 8192 chunks each way,
// which leaves room for faults set deep into the run.
TEST_F(FlashCommands, RoundTripOfAMebibyteSurvivesFaults) {
    const Bytes image = Pattern(1 << 20, 6);
    const Fault faults[] = {
        {Fault::Kind::DropAnswer, 1, 0, 1, 100},     {Fault::Kind::CorruptAnswer, 2, 0, 2, 2000},
        {Fault::Kind::DropAnswer, 3, 'C', 1, 3000},  {Fault::Kind::FailResult, 4, 'C', 4, 5000},
        {Fault::Kind::DropAnswer, 4, 'C', 1, 7000},  {Fault::Kind::FailResult, 4, 'B', 2, 3},
        {Fault::Kind::BadReplyCrc, 4, 'D', 3, 4000}, {Fault::Kind::DropAnswer, 4, 'D', 1, 8000},
    };
    for (const Fault& fault : faults) {
        sim.target.InjectFault(fault);
    }
    ASSERT_TRUE(sim.link.Erase(DWORD(image.size()), 0));
    ASSERT_TRUE(sim.link.Program(image.data(), DWORD(image.size()), 0));
    Bytes back(image.size());
    ASSERT_TRUE(sim.link.ReadBack(back.data(), DWORD(back.size()), 0));
    EXPECT_EQ(sim.target.PendingFaults(), 0);
    EXPECT_TRUE(back == image);
    EXPECT_TRUE(sim.target.ReadFlash(0, DWORD(image.size())) == image);
}

// Repeated failures use up the ten attempts of RunCommand; the silent device ends differently,
// when Transact runs out of resync passes. Either way the opening report stands alone, because the
// closing one needs the whole loop to succeed.
TEST_F(FlashCommands, FaultsBeyondTheBoundEndTheOperationWithoutFinalReport) {
    const int limit = CFlashProtocol::CommandAttemptLimit;
    const Bytes image = Pattern(256, 7);
    Bytes back(256);
    struct Case {
        const char* name;
        Fault fault;
        bool (*run)(CFlashProtocol&, const Bytes&, Bytes&);
    };
    // The explicit return type is needed: the methods return BOOL, an integer type, and a lambda
    // returning that would not convert to the bool function pointer in Case.
    const auto program = [](CFlashProtocol& link, const Bytes& data, Bytes&) -> bool {
        return link.Program(data.data(), DWORD(data.size()), 0x50000);
    };
    const auto erase = [](CFlashProtocol& link, const Bytes&, Bytes&) -> bool {
        // This range falls in one 64 KB block, so a single command meets all the faults.
        return link.Erase(0x2000, 0x50000);
    };
    const auto read = [](CFlashProtocol& link, const Bytes&, Bytes& out) -> bool {
        return link.ReadBack(out.data(), DWORD(out.size()), 0x50000);
    };
    const Case cases[] = {
        {"'=' to every erase", {Fault::Kind::FailResult, 4, 'B', limit}, erase},
        {"'=' to every program", {Fault::Kind::FailResult, 4, 'C', limit}, program},
        {"refused every time", {Fault::Kind::CorruptAnswer, 1, 0, limit}, program},
        {"bad CRC every time", {Fault::Kind::BadReplyCrc, 4, 'D', limit}, read},
        {"silent for good", {Fault::Kind::Silence, 1}, read},
    };
    for (const Case& c : cases) {
        SimLink fresh;
        ASSERT_TRUE(fresh.Connect()) << c.name;
        fresh.reports.Clear();
        fresh.target.InjectFault(c.fault);
        EXPECT_FALSE(c.run(fresh.link, image, back)) << c.name;
        EXPECT_EQ(fresh.target.PendingFaults(), 0) << c.name;
        const Percentages reports = fresh.reports.Percentages();
        ASSERT_EQ(reports.size(), 1u) << c.name << ": only the first report";
    }
    // One attempt fewer than the bound still gets through.
    sim.target.InjectFault({Fault::Kind::FailResult, 4, 'C', limit - 1});
    EXPECT_TRUE(sim.link.Program(image.data(), DWORD(image.size()), 0x50000));
}

// The flash commands over a scripted line, for what a device cannot be made to do.
struct ScriptedFlash {
    ScriptedFlash() {
        auto fake = std::make_unique<ScriptedPort>();
        // Taken before the move; it stays valid while link lives, since link then owns the port.
        port = fake.get();
        // A device that takes everything: '<' to every step and result, good read replies.
        port->respond = [](DWORD n) {
            Bytes answer(n, '<');
            // Of the reads made here, 132 bytes is the read reply. It is built as the CRC of 128
            // zero bytes followed by those zeros, so SendCommand accepts it.
            if (n == 132) {
                std::fill(answer.begin() + 4, answer.end(), 0x00);
                const DWORD crc = CFlashProtocol::Crc32(answer.data() + 4, 128);
                answer = {BYTE(crc >> 24), BYTE(crc >> 16), BYTE(crc >> 8), BYTE(crc)};
                answer.resize(132, 0x00);
            }
            return ScriptedPort::Bytes(answer);
        };
        link = std::make_unique<CFlashProtocol>(std::move(fake), [](DWORD) {});
        link->Attach(&reports);
    }
    ScriptedPort* port;
    // Declared before link, so it is destroyed after the object that points to it.
    ReportRecorder reports;
    std::unique_ptr<CFlashProtocol> link;
};

// The first three answers accept start byte, length byte and frame; the failure hits the read of
// the result. A port failure is not repeated, so 20 is the sole report.
TEST(FlashCommandsOnALine, ReadErrorOnTheLastAnswerEndsWithoutFinalReport) {
    ScriptedFlash flash;
    flash.port->answers = {ScriptedPort::Bytes({'<'}), ScriptedPort::Bytes({'<'}),
                           ScriptedPort::Bytes({'<'}), ScriptedPort::Failure()};
    const Bytes data(100, 0x12);
    EXPECT_FALSE(flash.link->Program(data.data(), 100, 0));
    EXPECT_EQ(flash.reports.Percentages(), Percentages{20});
}

// '=' is not Ack, so the start byte is refused and would be tried again. The flag set during that
// first read is seen before the second attempt.
TEST(FlashCommandsOnALine, StopRequestEndsTheRepeats) {
    ScriptedFlash flash;
    flash.port->respond = [](DWORD) { return ScriptedPort::Bytes({'='}); };
    flash.port->onRead = [&](int readNumber) {
        if (readNumber == 1) {
            flash.link->m_bAbort = TRUE;
        }
    };
    EXPECT_FALSE(flash.link->Erase(0x1000, 0));
    EXPECT_EQ(flash.port->writes.size(), 1u) << "refused once, then stopped";
    EXPECT_EQ(flash.reports.Percentages(), Percentages{0});
}

TEST(FlashCommandsOnALine, PercentagesHoldForLongRanges) {
    // Products such as 100 x length pass 32 bits here.
    ScriptedFlash flash;
    flash.port->keepWrites = false;
    // Expects the opening report, one report for each further percentage, and the closing repeat
    // of the last.
    const auto expectSteps = [](const Percentages& reports, WPARAM first, WPARAM last) {
        Percentages expected;
        for (WPARAM p = first; p <= last; ++p) {
            expected.push_back(p);
        }
        expected.push_back(last);
        EXPECT_EQ(reports, expected);
    };
    EXPECT_TRUE(flash.link->Erase(0xFFFFF000, 0));
    expectSteps(flash.reports.Percentages(), 0, 20);

    flash.reports.Clear();
    // 80 * 67108864 is 5368709120, past 4294967296. The chunks are blank, so the percentages move
    // without a command being sent.
    const Bytes blank(64u << 20, 0xFF);
    EXPECT_TRUE(flash.link->Program(blank.data(), DWORD(blank.size()), 0));
    expectSteps(flash.reports.Percentages(), 20, 100);

    flash.reports.Clear();
    // 100 * 50331648 is 5033164800, again past 32 bits, over 393216 read commands.
    Bytes destination(48u << 20);
    EXPECT_TRUE(flash.link->ReadBack(destination.data(), DWORD(destination.size()), 0));
    expectSteps(flash.reports.Percentages(), 0, 100);
}

// The range check comes before the first report and the first write, so both lists stay empty.
// Program rounds 0xFFFFF800 down to 0xFFFFF000, and 0x2000 from there still passes the end. A
// range that ends exactly at 2^32 is allowed.
TEST(FlashCommandsOnALine, RangesPastTheAddressSpaceAreRefusedUntouched) {
    ScriptedFlash flash;
    Bytes data(0x2000, 0x12);
    EXPECT_FALSE(flash.link->Erase(0x2000, 0xFFFFF000));
    EXPECT_FALSE(flash.link->Program(data.data(), 0x2000, 0xFFFFF800));
    EXPECT_FALSE(flash.link->ReadBack(data.data(), 0x2000, 0xFFFFF000));
    EXPECT_TRUE(flash.port->writes.empty());
    EXPECT_TRUE(flash.reports.Reports().empty());
    // The last block of the address space: one 64 KB block, and the walk ends.
    EXPECT_TRUE(flash.link->Erase(0x1000, 0xFFFFF000));
    // Start byte, length byte and frame of a single erase.
    EXPECT_EQ(flash.port->writes.size(), 3u);
}

// An empty range counts as blank, as all_of holds for no elements.
TEST(IsBlank, AllBytesErased) {
    const std::pair<Bytes, BOOL> cases[] = {
        {{}, TRUE}, {{0xFF, 0xFF}, TRUE}, {{0xFF, 0xFE}, FALSE}, {{0x00}, FALSE}};
    for (const auto& [bytes, blank] : cases) {
        EXPECT_EQ(CFlashProtocol::IsBlank(bytes.data(), DWORD(bytes.size())), blank);
    }
}

} // namespace
