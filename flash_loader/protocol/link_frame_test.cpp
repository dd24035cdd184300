/*
 * Pins the bytes of a link frame and the checksum in front of it. A frame is a 4-byte CRC, a
 * command byte, a 4-byte address, optional data and a progress byte, with the CRC and address high
 * byte first. The CRC covers what follows it, so a change in the layout shows up in the checksum
 * too.
 */
#include "protocol/flash_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

TEST(Crc32, MatchesTheMpeg2CheckValues) {
    const std::string check = "123456789";
    EXPECT_EQ(CFlashProtocol::Crc32(reinterpret_cast<const BYTE*>(check.data()), 9), 0x0376E6E7u);
    // Over no bytes the CRC stays at its start value, so there is no final inversion.
    EXPECT_EQ(CFlashProtocol::Crc32(nullptr, 0), 0xFFFFFFFFu);
}

TEST(BuildFrame, CommandFramesAreByteExact) {
    struct Case {
        char command;
        DWORD address;
        BYTE progress;
        Bytes expected;
    };
    // Address 4473 is 0x1179, hence 00 00 11 79 after the 'A'.
    const Case cases[] = {
        {CFlashProtocol::CMD_SET_BAUD,
         4473,
         CFlashProtocol::NoProgress,
         {0x7F, 0x00, 0x28, 0x44, 0x41, 0x00, 0x00, 0x11, 0x79, 0x65}},
        {CFlashProtocol::CMD_ERASE,
         0x10000,
         20,
         {0x5F, 0xD7, 0x82, 0x2B, 0x42, 0x00, 0x01, 0x00, 0x00, 0x14}},
    };
    for (const Case& c : cases) {
        Bytes frame(10);
        CFlashProtocol::BuildFrame(frame.data(), c.command, c.address, nullptr, 0, c.progress);
        EXPECT_EQ(frame, c.expected) << c.command;
    }
}

TEST(BuildFrame, ProgramFrameCarriesItsDataAndLeavesTheRestAlone) {
    Bytes data(128);
    for (int k = 0; k < 128; ++k) {
        // Wraps past 255 (k = 86 gives 258, stored as 2), yet the 128 values all differ, so a
        // shifted byte is noticed.
        data[k] = BYTE(k * 3);
    }
    // The frame takes 4 + 1 + 4 + 128 + 1 = 138 bytes; the last two of the 140 are guards.
    Bytes buffer(140, 0xA5);
    CFlashProtocol::BuildFrame(buffer.data(), CFlashProtocol::CMD_PROGRAM, 0x12345678, data.data(),
                               128, 55);
    EXPECT_EQ(buffer[4], 'C');
    EXPECT_EQ(Bytes(buffer.begin() + 5, buffer.begin() + 9), (Bytes{0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(Bytes(buffer.begin() + 9, buffer.begin() + 137), data);
    EXPECT_EQ(buffer[137], 55);
    const DWORD crc = CFlashProtocol::Crc32(buffer.data() + 4, 134);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4),
              (Bytes{BYTE(crc >> 24), BYTE(crc >> 16), BYTE(crc >> 8), BYTE(crc)}));
    EXPECT_EQ(buffer[138], 0xA5);
    EXPECT_EQ(buffer[139], 0xA5);
}

} // namespace
