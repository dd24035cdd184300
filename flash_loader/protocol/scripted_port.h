#pragma once

#include "serial/serial_port.h"

#include <deque>
#include <functional>
#include <vector>

// A fake line for tests: reads return scripted answers, writes are recorded, and any operation
// can be made to fail.
class ScriptedPort : public CSerialPort {
public:
    struct Answer {
        int result;
        std::vector<BYTE> bytes;
    };
    static Answer Bytes(std::vector<BYTE> bytes) { return {ReadOk, std::move(bytes)}; }
    static Answer Silence() { return {ReadTimeout, {}}; }
    static Answer Failure() { return {ReadError, {}}; }

    BOOL Open(std::string, DWORD rate) override {
        rates.push_back(rate);
        return failOpen ? FALSE : TRUE;
    }
    BOOL SetBaudRate(DWORD rate) override {
        rates.push_back(rate);
        return TRUE;
    }
    BOOL SetReadTimeout(DWORD milliseconds) override {
        timeouts.push_back(milliseconds);
        return TRUE;
    }
    int Read(BYTE* buffer, DWORD n) override {
        ++reads;
        if (onRead) {
            onRead(reads);
        }
        if (answers.empty()) {
            if (!respond) {
                return ReadTimeout; // nothing more scripted: the device stays silent
            }
            answers.push_back(respond(n));
        }
        Answer answer = std::move(answers.front());
        answers.pop_front();
        std::copy_n(answer.bytes.begin(), std::min<std::size_t>(n, answer.bytes.size()), buffer);
        return answer.result;
    }
    BOOL Write(const BYTE* bytes, DWORD n) override {
        if (onWrite) {
            onWrite(writeCount);
        }
        if (writeCount++ == failWrite) {
            return FALSE;
        }
        if (keepWrites) {
            writes.emplace_back(bytes, bytes + n);
        }
        return TRUE;
    }
    BOOL Discard() override {
        ++discards;
        return failDiscard ? FALSE : TRUE;
    }

    std::deque<Answer> answers;
    // Answers every read once the script has run out, when set.
    std::function<Answer(DWORD n)> respond;
    std::function<void(int readNumber)> onRead;
    std::function<void(int writeIndex)> onWrite; // index as for failWrite
    bool failOpen = false;
    bool failDiscard = false;
    int failWrite = -1; // index among the writes of the one that fails
    bool keepWrites = true;

    std::vector<std::vector<BYTE>> writes;
    std::vector<DWORD> rates;
    std::vector<DWORD> timeouts;
    int writeCount = 0;
    int reads = 0;
    int discards = 0;
};
