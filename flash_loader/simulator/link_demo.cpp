// pelmora-link-demo: connects to the device on COM1 (PELMORA_COM1) as the loader does, then
// erases, programs and reads back a small region, printing every report as it comes.
#include "protocol/flash_protocol.h"
#include "protocol/status_text.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class ConsoleSink : public FlashStatusSink {
public:
    void SendFlashStatus(WPARAM wParam, LPARAM lParam) override {
        if (wParam > 100) {
            std::printf("%s\n", g_statusText[lParam]);
        } else if (wParam != m_lastPercent) {
            // The final report repeats the last percentage; one line per operation is enough.
            std::printf("\r%3u%%%s", static_cast<unsigned>(wParam), wParam == 100 ? "\n" : "");
        }
        m_lastPercent = wParam > 100 ? 0 : wParam;
        std::fflush(stdout);
    }

private:
    WPARAM m_lastPercent = 0;
};

} // namespace

int main() {
    constexpr BYTE loaderBlocks = 4;
    constexpr DWORD regionAddress = 0x10000;
    constexpr DWORD regionLength = 0x8000;
    std::vector<BYTE> loader(loaderBlocks * 256);
    for (std::size_t k = 0; k < loader.size(); ++k) {
        loader[k] = static_cast<BYTE>(k * 7 + 3);
    }
    // An image addressed from 0, as the loader's image files are.
    std::vector<BYTE> image(regionAddress + regionLength);
    for (std::size_t k = 0; k < image.size(); ++k) {
        image[k] = static_cast<BYTE>(k * 13 + k / 251);
    }

    ConsoleSink console;
    CFlashProtocol link;
    link.Attach(&console);
    if (!link.Connect("COM1", loader.data(), loaderBlocks, nullptr, 0)) {
        std::printf("connect failed\n");
        return 1;
    }
    std::printf("erasing and programming %u bytes at 0x%X\n", regionLength, regionAddress);
    if (!link.Erase(regionLength, regionAddress) ||
        !link.Program(image.data() + regionAddress, regionLength, regionAddress)) {
        std::printf("\nprogramming failed\n");
        return 1;
    }
    std::printf("reading them back\n");
    std::vector<BYTE> back(regionLength);
    if (!link.ReadBack(back.data(), regionLength, regionAddress)) {
        std::printf("\nreading failed\n");
        return 1;
    }
    const bool same = std::equal(back.begin(), back.end(), image.begin() + regionAddress);
    std::printf("%s\n", same ? "read back matches the image" : "read back DIFFERS from the image");
    return same ? 0 : 1;
}
