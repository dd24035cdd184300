/*
 * Checks the dialog unit arithmetic, the font fallback, calls handed to a widget's thread and the
 * control wrappers, on real Qt widgets that are never shown. The test thread owns the widgets, so
 * a test with workers must keep handling events there until they are done; a worker's call would
 * otherwise block for good.
 */
#include "window/cwnd.h"
#include "window/dialog_units.h"
#include "window/ui_thread.h"
#include "window/worker_threads.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontInfo>
#include <QProgressBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(DialogUnits, MapThroughTheFontsAverageWidthAndHeight) {
    struct Row {
        QRect units;
        DialogBaseUnits base;
        QRect pixels;
    };
    // Each of the four values is rounded by itself. In the second row the width is 2 * 7 / 4 = 3.5
    // and becomes 4; in the third, y is 5 * 13 / 8 = 8.125 and becomes 8.
    const Row rows[] = {
        {{14, 17, 167, 14}, {8, 16}, {28, 34, 334, 28}},
        // Rounded half away from zero, like MulDiv.
        {{1, 1, 2, 3}, {7, 15}, {2, 2, 4, 6}},
        {{3, 5, 5, 7}, {7, 13}, {5, 8, 9, 11}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(MapDialogRect(row.units, row.base), row.pixels);
    }
    // The sign may come from either operand; -3.5 rounds to -4 both times.
    EXPECT_EQ(MulDiv(-1, 7, 2), -4);
    EXPECT_EQ(MulDiv(1, 7, -2), -4);
}

TEST(DialogUnits, MissingFaceFallsBackToOneWithChineseGlyphs) {
    // The chosen face depends on the installed fonts, so the checks ask for a glyph and lower
    // bounds, not exact metrics.
    const QFont font = DialogFont("宋体", 11);
    EXPECT_EQ(font.pointSize(), 11);
    EXPECT_TRUE(QFontMetrics(font).inFont(QChar(u'读')));
    const DialogBaseUnits base = GetDialogBaseUnits(font);
    EXPECT_GT(base.cx, 0);
    EXPECT_GE(base.cy, QFontInfo(font).pixelSize());
}

TEST(DialogUnits, IconCentredInTheClientArea) {
    struct Row {
        QRect client;
        QPoint origin;
    };
    // An empty client gives (0 - 32 + 1) / 2 = -31 / 2, which truncates to -15; rounding down
    // would give -16.
    const Row rows[] = {
        {{0, 0, 0, 0}, {-15, -15}},
        {{0, 0, 100, 60}, {34, 14}},
        {{0, 0, 33, 32}, {1, 0}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CenteredIconOrigin(row.client, {32, 32}), row.origin) << row.client.width();
    }
}

TEST(HandOver, RunsOnTheOwningThreadAndReturnsItsResult) {
    QWidget widget;
    const auto uiThread = std::this_thread::get_id();
    EXPECT_EQ(CallOnThreadOf(&widget, [&] { return std::this_thread::get_id(); }), uiThread);

    std::atomic<bool> done = false;
    std::thread::id ranOn;
    int result = 0;
    std::thread worker([&] {
        result = CallOnThreadOf(&widget, [&] {
            ranOn = std::this_thread::get_id();
            return 7;
        });
        done = true;
    });
    // Joining at once would deadlock: the worker waits for its call to run on this thread.
    WaitHandlingCalls([&] { return done.load(); }, 1);
    worker.join();
    EXPECT_EQ(ranOn, uiThread);
    EXPECT_EQ(result, 7);
}

UINT ManyHandOvers(LPVOID param) {
    auto* box = static_cast<CComboBox*>(param);
    for (int i = 0; i < 50; ++i) {
        box->AddString(QString::number(i));
    }
    return 0;
}

TEST(WorkerThreads, WaitAllKeepsHandlingTheWorkersCalls) {
    QComboBox widget;
    CComboBox box;
    box.Attach(&widget);
    CWorkerThreads workers;
    ASSERT_TRUE(workers.Begin(ManyHandOvers, &box));
    ASSERT_TRUE(workers.Begin(ManyHandOvers, &box));
    workers.WaitAll();
    EXPECT_FALSE(workers.AnyRunning());
    // Two workers add 50 entries each; a lost call would leave fewer than 100.
    EXPECT_EQ(widget.count(), 100);
}

// A wait started inside a queued call, as a close may be, for a call queued
// just before it began, as a worker's report may be: the event loop, still
// delivering the first, takes the second as already seen.
TEST(WorkerThreads, AWaitInsideAQueuedCallRunsACallQueuedBeforeIt) {
    QWidget widget;
    std::vector<std::string> order;
    bool reported = false;
    QMetaObject::invokeMethod(
        &widget,
        [&] {
            // Only a fault comes near this bound.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // The time bound turns a missing report into a wrong order and a failed check instead
            // of a hang.
            WaitHandlingCalls([&] { return reported || std::chrono::steady_clock::now() > giveUp; },
                              1);
            order.push_back("wait ended");
        },
        Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        &widget,
        [&] {
            reported = true;
            order.push_back("report");
        },
        Qt::QueuedConnection);
    // Both calls are queued to this thread, so neither runs before this line; the second must run
    // inside the first one's wait.
    QCoreApplication::processEvents();
    EXPECT_EQ(order, std::vector<std::string>({"report", "wait ended"}));
}

TEST(Controls, ListsAndBarBehaveLikeTheirWindowsCounterparts) {
    QComboBox widget;
    CComboBox list;
    list.Attach(&widget);
    EXPECT_EQ(list.AddString("a"), 0);
    EXPECT_EQ(list.AddString("b"), 1);
    EXPECT_EQ(list.GetCurSel(), CB_ERR);
    EXPECT_EQ(list.SetCurSel(1), 1);
    EXPECT_EQ(list.GetCurSel(), 1);
    EXPECT_EQ(list.SetCurSel(2), CB_ERR);
    EXPECT_EQ(list.GetCurSel(), CB_ERR);

    QProgressBar bar;
    bar.setRange(0, 100);
    CProgressCtrl progress;
    progress.Attach(&bar);
    progress.SetPos(40);
    // The return value is the position before the call; the new one is clamped to 100.
    EXPECT_EQ(progress.SetPos(250), 40);
    EXPECT_EQ(progress.GetPos(), 100);
}

} // namespace
