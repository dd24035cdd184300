// Programs and reads back a range through the simulated device over a pseudo-terminal, once with
// the device answering at once and once with its line paced like a real one, and on the paced line
// also through a port whose driver counts its queue as cdc_acm does, its count clearing on time or
// a little late; uploads a second-stage loader through such a port; run by hand.
//   limit_ratio: achieved rate over what a host whose writes return the moment the driver's count
//                clears can reach on that line, which carries one direction at a time: each write
//                takes its bytes' line time and the count's lateness, during which the device's
//                answer is already on its way (per 128-byte chunk, programming sends 1, 1 and
//                138 bytes and gets 1, 1 and 2 back, reading sends 1, 1 and 10 and gets 1, 1 and
//                133 back; a loader upload sends blocks of 256 bytes back to back).
//   cpu_per_wall: CPU time of the host's thread over the wall time.
#include "protocol/flash_protocol.h"
#include "simulator/cdc_acm_port.h"
#include "simulator/simulated_target.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One acknowledged write: the bytes sent and the bytes the device answers with.
struct Exchange {
    DWORD sent;
    DWORD answered;
};
constexpr Exchange ProgramChunk[] = {{1, 1}, {1, 1}, {138, 2}};
constexpr Exchange ReadChunk[] = {{1, 1}, {1, 1}, {10, 133}};

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

double LineSeconds(DWORD bytes, DWORD baud) {
    return Seconds(CSerialPort::LineTime(bytes, baud));
}

double ChunkSeconds(const Exchange (&chunk)[3], DWORD baud, double lateSeconds) {
    double seconds = 0;
    for (const auto& [sent, answered] : chunk) {
        seconds += LineSeconds(sent, baud) + std::max(lateSeconds, LineSeconds(answered, baud));
    }
    return seconds;
}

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
    const auto lateness = std::chrono::microseconds(state.range(4));

    SimulatedTarget::Options options;
    options.paceBaud = baud;
    SimulatedTarget target(options);
    setenv("PELMORA_COM1", target.SlavePath().c_str(), 1);
    CFlashProtocol link(transferBuffer > 0
                            ? std::make_unique<CdcAcmLikePort>(transferBuffer, lateness)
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
        const auto start = Clock::now();
        const double cpuStart = ThreadCpuSeconds();
        const BOOL done =
            reading ? link.ReadBack(back.data(), size, 0) : link.Program(image.data(), size, 0);
        cpu += ThreadCpuSeconds() - cpuStart;
        const double seconds = Seconds(Clock::now() - start);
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
        const double chunkSeconds =
            ChunkSeconds(reading ? ReadChunk : ProgramChunk, baud, Seconds(lateness));
        state.counters["limit_ratio"] = achieved / (CFlashProtocol::ChunkSize / chunkSeconds);
    }
}

// Arguments: bytes, pace rate (0: none), read (1) or program (0), the transfer buffer that the
// port's driver reports while a write is in flight (0: the pseudo-terminal's own count), and how
// many microseconds after the write's line time that count clears.
void TransferArgs(benchmark::internal::Benchmark* bench) {
    for (std::int64_t baud : {0, 115200}) {
        for (std::int64_t reading : {0, 1}) {
            bench->Args({1 << 20, baud, reading, 0, 0});
        }
    }
    for (std::int64_t transferBuffer :
         {CdcAcmLikePort::FullSpeedBuffer, CdcAcmLikePort::HighSpeedBuffer}) {
        for (std::int64_t reading : {0, 1}) {
            bench->Args({1 << 18, 115200, reading, transferBuffer, 0});
        }
    }
    for (std::int64_t lateness : {500, 1000}) {
        for (std::int64_t reading : {0, 1}) {
            bench->Args({1 << 18, 115200, reading, CdcAcmLikePort::FullSpeedBuffer, lateness});
        }
    }
}

// Times the loader's blocks, from the start of the first to the end of the last.
class UploadTimingPort : public CdcAcmLikePort {
public:
    using CdcAcmLikePort::CdcAcmLikePort;
    Clock::time_point firstBlock{};
    Clock::time_point lastBlockDone{};

    BOOL Write(const BYTE* bytes, DWORD n) override {
        const auto start = Clock::now();
        const BOOL done = CdcAcmLikePort::Write(bytes, n);
        if (n == CFlashProtocol::LoaderBlockSize) {
            if (firstBlock == Clock::time_point{}) {
                firstBlock = start;
            }
            lastBlockDone = Clock::now();
        }
        return done;
    }
};

// The second-stage loader's upload at the boot rate, its blocks back to back.
void BM_LoaderUpload(benchmark::State& state) {
    const auto size = static_cast<DWORD>(state.range(0));
    const auto lateness = std::chrono::microseconds(state.range(1));
    const DWORD blocks = size / CFlashProtocol::LoaderBlockSize;
    std::vector<BYTE> loader(size, 0x00);
    for (auto _ : state) {
        SimulatedTarget::Options options;
        options.paceBaud = TargetDevice::BootBaud;
        SimulatedTarget target(options);
        setenv("PELMORA_COM1", target.SlavePath().c_str(), 1);
        auto port = std::make_unique<UploadTimingPort>(CdcAcmLikePort::FullSpeedBuffer, lateness);
        UploadTimingPort& timing = *port;
        CFlashProtocol link(std::move(port));
        const auto start = Clock::now();
        const double cpuStart = ThreadCpuSeconds();
        if (!link.Connect("COM1", loader.data(), BYTE(blocks), nullptr, 0)) {
            state.SkipWithError("connect failed");
            return;
        }
        state.counters["cpu_per_wall"] =
            (ThreadCpuSeconds() - cpuStart) / Seconds(Clock::now() - start);
        const double seconds = Seconds(timing.lastBlockDone - timing.firstBlock);
        state.SetIterationTime(seconds);
        const double bound =
            blocks * (LineSeconds(CFlashProtocol::LoaderBlockSize, TargetDevice::BootBaud) +
                      Seconds(lateness));
        state.counters["limit_ratio"] = bound / seconds;
    }
}

} // namespace

BENCHMARK(BM_Transfer)
    ->Apply(TransferArgs)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Arguments: loader bytes, how many microseconds after each block's line time the count clears.
BENCHMARK(BM_LoaderUpload)
    ->Args({16 << 10, 1000})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
