#pragma once

#include "protocol/flash_protocol.h"

#include <utility>
#include <vector>

// Keeps every report of the protocol object in the order sent.
class ReportRecorder : public FlashStatusSink {
public:
    using Report = std::pair<WPARAM, LPARAM>;
    void SendFlashStatus(WPARAM wParam, LPARAM lParam) override {
        m_reports.emplace_back(wParam, lParam);
    }
    const std::vector<Report>& Reports() const { return m_reports; }
    // The status codes, in order; progress reports left out.
    std::vector<LPARAM> Statuses() const {
        std::vector<LPARAM> codes;
        for (const auto& [wParam, lParam] : m_reports) {
            if (wParam == StatusReport) {
                codes.push_back(lParam);
            }
        }
        return codes;
    }
    // The percentages, in order; status reports left out.
    std::vector<WPARAM> Percentages() const {
        std::vector<WPARAM> values;
        for (const auto& [wParam, lParam] : m_reports) {
            if (wParam <= 100) {
                values.push_back(wParam);
            }
        }
        return values;
    }
    void Clear() { m_reports.clear(); }

private:
    std::vector<Report> m_reports;
};
