// pelmora-sim: a simulated target device on a pseudo-terminal, running until it is stopped.
//   pelmora-sim [--link PATH] [--flash FILE] [--preamble N] [--pace BAUD] [--read-limit N]
// --link makes PATH a symbolic link to the terminal (point PELMORA_COMn at it); --flash loads the
// flash from FILE when it exists and saves it there on exit; --read-limit makes the device stop
// reading for good after N bytes, as a hung device does.
#include "simulator/simulated_target.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: pelmora-sim [--link PATH] [--flash FILE] [--preamble N] [--pace BAUD] "
                 "[--read-limit N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string linkPath;
    std::string flashPath;
    SimulatedTarget::Options options;
    for (int k = 1; k < argc; ++k) {
        const std::string option = argv[k];
        if (k + 1 >= argc) {
            return Usage();
        }
        const char* value = argv[++k];
        if (option == "--link") {
            linkPath = value;
        } else if (option == "--flash") {
            flashPath = value;
        } else if (option == "--preamble") {
            options.device.preambleLength = static_cast<BYTE>(std::atoi(value));
        } else if (option == "--pace") {
            options.paceBaud = static_cast<DWORD>(std::atol(value));
        } else if (option == "--read-limit") {
            options.readLimit = std::strtoull(value, nullptr, 10);
        } else {
            return Usage();
        }
    }

    // Stop signals are taken by sigwait below, not by the device's thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    SimulatedTarget target(options);
    const DWORD flashSize = options.device.flashSize;
    if (!flashPath.empty()) {
        std::ifstream in(flashPath, std::ios::binary);
        std::vector<BYTE> image((std::istreambuf_iterator<char>(in)), {});
        image.resize(std::min<std::size_t>(image.size(), flashSize));
        target.WriteFlash(0, image);
    }
    if (!linkPath.empty()) {
        unlink(linkPath.c_str());
        if (symlink(target.SlavePath().c_str(), linkPath.c_str()) != 0) {
            std::fprintf(stderr, "cannot link %s: %s\n", linkPath.c_str(), std::strerror(errno));
            return 1;
        }
    }
    std::printf("%s\n", target.SlavePath().c_str());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);

    if (!flashPath.empty()) {
        const std::vector<BYTE> flash = target.ReadFlash(0, flashSize);
        std::ofstream out(flashPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(flash.data()), std::streamsize(flash.size()));
    }
    if (!linkPath.empty()) {
        unlink(linkPath.c_str());
    }
    return 0;
}
