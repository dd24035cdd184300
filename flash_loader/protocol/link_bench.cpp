// Cost of the checksum and of building frames; run by hand.
#include "protocol/flash_protocol.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The factor 131 is odd, so the input runs through all 256 byte values before it repeats. Of the
// sizes, 134 is what the CRC covers in a full program frame: 128 + 6.
void BM_Crc32(benchmark::State& state) {
    std::vector<BYTE> bytes(static_cast<std::size_t>(state.range(0)));
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        bytes[k] = static_cast<BYTE>(k * 131);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(CFlashProtocol::Crc32(bytes.data(), DWORD(bytes.size())));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(9)->Arg(128)->Arg(134)->Arg(1 << 20);

// Size 0 builds an erase frame, other sizes a program frame; n must not exceed the 128 bytes of
// data. The address changes on each pass, and so does the CRC input.
void BM_BuildFrame(benchmark::State& state) {
    const auto n = static_cast<DWORD>(state.range(0));
    std::vector<BYTE> data(128, 0x5A);
    BYTE frame[140];
    const char command = n > 0 ? CFlashProtocol::CMD_PROGRAM : CFlashProtocol::CMD_ERASE;
    DWORD address = 0;
    for (auto _ : state) {
        CFlashProtocol::BuildFrame(frame, command, address += 128, data.data(), n, 42);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_BuildFrame)->Arg(0)->Arg(128);

} // namespace
