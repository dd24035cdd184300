// Programs and reads back a range through the simulated device over a pseudo-terminal, once with
// the device answering at once and once with its line paced like a real one, and on the paced line
// also through a port whose driver counts its queue as cdc_acm does; run by hand.
//   limit_ratio: achieved rate over what the protocol can reach on that line, which carries one
//                direction at a time: per 128-byte chunk, programming sends 140 bytes and gets
//                4 back, reading sends 12 and gets 135 back.
//   cpu_per_wall: CPU time of the host's thread over the wall time.
#include "protocol/flash_protocol.h"
#include "simulator/cdc_acm_port.h"
#include "simulator/simulated_target.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr DWORD BitsPerByte = 10;
constexpr double ProgramLineBytesPerChunk = 140 + 4;
constexpr double ReadLineBytesPerChunk = 12 + 135;

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void BM_Transfer(benchmark::State& state) {
    const auto size = static_cast<DWORD>(state.range(0));
    const auto baud = static_cast<DWORD>(state.range(1));
    const bool reading = state.range(2) != 0;
    const auto transferBuffer = static_cast<int>(state.range(3));

    SimulatedTarget::Options options;
    options.paceBaud = baud;
    SimulatedTarget target(options);
    setenv("PELMORA_COM1", target.SlavePath().c_str(), 1);
    CFlashProtocol link(transferBuffer > 0 ? std::make_unique<CdcAcmLikePort>(transferBuffer)
                                           : std::make_unique<CSerialPort>());
    std::vector<BYTE> loader(256, 0x00);
    if (!link.Connect("COM1", loader.data(), 1, nullptr, 0)) {
        state.SkipWithError("connect failed");
        return;
    }
    std::vector<BYTE> image(size);
    std::mt19937 random(1);
    for (BYTE& b : image) {
        b = static_cast<BYTE>(random() % 255);
    }
    std::vector<BYTE> back(size);
    if (reading) {
        target.WriteFlash(0, image);
    }

    double wall = 0;
    double cpu = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuSeconds();
        const BOOL done =
            reading ? link.ReadBack(back.data(), size, 0) : link.Program(image.data(), size, 0);
        cpu += ThreadCpuSeconds() - cpuStart;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        wall += seconds;
        state.SetIterationTime(seconds);
        if (!done) {
            state.SkipWithError("transfer failed");
            return;
        }
    }
    if (reading && back != image) {
        state.SkipWithError("read back differs from what was programmed");
        return;
    }
    const double achieved = double(size) * double(state.iterations()) / wall;
    state.counters["bytes_per_second"] = achieved;
    state.counters["cpu_per_wall"] = cpu / wall;
    if (baud > 0) {
        const double lineBytesPerChunk = reading ? ReadLineBytesPerChunk : ProgramLineBytesPerChunk;
        const double limit = double(baud) / BitsPerByte * 128 / lineBytesPerChunk;
        state.counters["limit_ratio"] = achieved / limit;
    }
}

// Arguments: bytes, pace rate (0: none), read (1) or program (0), the transfer buffer that the
// port's driver reports while a write is in flight (0: the pseudo-terminal's own count).
void TransferArgs(benchmark::internal::Benchmark* bench) {
    for (std::int64_t baud : {0, 115200}) {
        for (std::int64_t reading : {0, 1}) {
            bench->Args({1 << 20, baud, reading, 0});
        }
    }
    for (std::int64_t transferBuffer :
         {CdcAcmLikePort::FullSpeedBuffer, CdcAcmLikePort::HighSpeedBuffer}) {
        for (std::int64_t reading : {0, 1}) {
            bench->Args({1 << 18, 115200, reading, transferBuffer});
        }
    }
}

} // namespace

BENCHMARK(BM_Transfer)
    ->Apply(TransferArgs)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
