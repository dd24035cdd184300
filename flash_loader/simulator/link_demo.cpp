// pelmora-link-demo: connects to the device on COM1 (PELMORA_COM1) as the loader does and prints
// every report as it comes.
#include "protocol/flash_protocol.h"
#include "protocol/status_text.h"

#include <cstdio>
#include <vector>

namespace {

class ConsoleSink : public FlashStatusSink {
public:
    void SendFlashStatus(WPARAM wParam, LPARAM lParam) override {
        if (wParam > 100) {
            std::printf("%s\n", g_statusText[lParam]);
        } else {
            std::printf("%3u%%\n", static_cast<unsigned>(wParam));
        }
        std::fflush(stdout);
    }
};

} // namespace

int main() {
    constexpr BYTE loaderBlocks = 4;
    std::vector<BYTE> loader(loaderBlocks * 256);
    for (std::size_t k = 0; k < loader.size(); ++k) {
        loader[k] = static_cast<BYTE>(k * 7 + 3);
    }
    ConsoleSink console;
    CFlashProtocol link;
    link.Attach(&console);
    if (!link.Connect("COM1", loader.data(), loaderBlocks, nullptr, 0)) {
        std::printf("connect failed\n");
        return 1;
    }
    return 0;
}
