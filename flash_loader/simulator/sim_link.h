#pragma once

#include "protocol/flash_protocol.h"
#include "simulator/report_recorder.h"
#include "simulator/short_timeout_port.h"
#include "simulator/simulated_target.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The link under test wired to a simulated device on COM1: read time-outs shortened, pauses
// skipped, reports recorded. PELMORA_COM1 points at the device while the object lives.
struct SimLink {
    explicit SimLink(SimulatedTarget::Options options = SimulatedTarget::Options())
        : target(options) {
        if (const char* old = std::getenv("PELMORA_COM1")) {
            savedCom1 = old;
        }
        setenv("PELMORA_COM1", target.SlavePath().c_str(), 1);
        link.Attach(&reports);
    }
    ~SimLink() {
        if (savedCom1) {
            setenv("PELMORA_COM1", savedCom1->c_str(), 1);
        } else {
            unsetenv("PELMORA_COM1");
        }
    }

    // The second-stage loader that Connect uploads: `blocks` blocks of a recognisable pattern.
    static std::vector<BYTE> Loader(BYTE blocks) {
        std::vector<BYTE> image(blocks * 256u);
        for (std::size_t k = 0; k < image.size(); ++k) {
            image[k] = static_cast<BYTE>(k * 31 + k / 256);
        }
        return image;
    }

    BOOL Connect(BYTE blocks = 2, const std::vector<BYTE>& preamble = {}) {
        loader = Loader(blocks);
        return link.Connect("COM1", loader.data(), blocks, preamble.data(),
                            static_cast<BYTE>(preamble.size()));
    }

    SimulatedTarget target;
    ReportRecorder reports;
    CFlashProtocol link{std::make_unique<ShortTimeoutPort>(), [](DWORD) {}};
    std::vector<BYTE> loader;
    std::optional<std::string> savedCom1;
};
