// Launch to first paint of the launcher's window for INI files of several sizes. Every launch
// is a process of its own, as a user's is: this program starts itself with --launch, which
// creates the application and the window and reports the window's first paint on its standard
// output. Timed is the start of that process up to the report; peak_rss_MiB is the largest peak
// resident size of one launch, file_MiB the size of the INI file. Run by hand, for example:
//   build/launcher/form/launch_bench --benchmark_filter=TenMegabytes
#include "form/main_form.h"
#include "shell/shell.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

constexpr char kLaunchOption[] = "--launch";

class NoShell : public Shell {
public:
    void Open(const QString&) override {}
    void Explore(const QString&) override {}
};

// Notes the first paint of the window it watches.
class PaintWatcher : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The launched side: the program body of the launcher, up to the first paint.
int LaunchAndReportFirstPaint(int argc, char** argv, const char* exeName) {
    QApplication app(argc, argv);
    NoShell shell;
    Tmain_Form form(QFile::decodeName(exeName), shell);
    PaintWatcher watcher;
    form.installEventFilter(&watcher);
    form.show();
    while (!watcher.painted) {
        QApplication::processEvents();
    }
    return ::write(STDOUT_FILENO, "p", 1) == 1 ? EXIT_SUCCESS : EXIT_FAILURE;
}

struct Launch {
    bool ok = false;
    double seconds = 0;
    double peakRssMiB = 0;
};

// Starts one launch of the launcher beside exeName and waits for its first paint.
Launch LaunchOnce(const QByteArray& exeName) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, report[1], STDOUT_FILENO);
    char self[] = "/proc/self/exe";
    char option[sizeof kLaunchOption];
    std::strcpy(option, kLaunchOption);
    QByteArray exe = exeName;
    char* args[] = {self, option, exe.data(), nullptr};

    Launch launch;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, self, &actions, nullptr, args, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(report[1]);
    char byte = 0;
    launch.ok = spawned && ::read(report[0], &byte, 1) == 1;
    launch.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(report[0]);
    if (spawned) {
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        launch.ok = launch.ok && WIFEXITED(status) && WEXITSTATUS(status) == EXIT_SUCCESS;
        launch.peakRssMiB = static_cast<double>(usage.ru_maxrss) / 1024.0; // it is in KiB
    }
    return launch;
}

// A tool line of exactly lineBytes bytes, newline included, unless the number is longer.
QByteArray ToolLine(int tool, int lineBytes) {
    const QByteArray head = "t" + QByteArray::number(tool) + "=/t/";
    const QByteArray tail = QByteArray::number(tool) + ".sh\n";
    return head + QByteArray(qMax(0, lineBytes - int(head.size() + tail.size())), 'x') + tail;
}

QByteArray IniText(int groups, int toolsPerGroup, int lineBytes) {
    QByteArray text;
    int tool = 0;
    for (int group = 0; group < groups; ++group) {
        text += "[Group " + QByteArray::number(group) + "]\n";
        for (int i = 0; i < toolsPerGroup; ++i) {
            text += ToolLine(tool++, lineBytes);
        }
    }
    return text;
}

void LaunchToFirstPaint(benchmark::State& state, const QByteArray& ini) {
    QTemporaryDir dir;
    QFile file(dir.filePath("quorvane.ini"));
    if (!file.open(QIODevice::WriteOnly) || file.write(ini) != ini.size()) {
        state.SkipWithError("cannot write the INI file");
        return;
    }
    file.close();
    const QByteArray exeName = QFile::encodeName(dir.filePath("quorvane"));
    double peakRssMiB = 0;
    for (auto _ : state) {
        const Launch launch = LaunchOnce(exeName);
        if (!launch.ok) {
            state.SkipWithError("the launch did not paint its window");
            return;
        }
        state.SetIterationTime(launch.seconds);
        peakRssMiB = std::max(peakRssMiB, launch.peakRssMiB);
    }
    state.counters["file_MiB"] = static_cast<double>(ini.size()) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = peakRssMiB;
}

void EmptyFile(benchmark::State& state) {
    LaunchToFirstPaint(state, {});
}
BENCHMARK(EmptyFile)->UseManualTime()->Unit(benchmark::kMillisecond);

void ThousandToolsInFiftyGroups(benchmark::State& state) {
    LaunchToFirstPaint(state, IniText(50, 20, 40));
}
BENCHMARK(ThousandToolsInFiftyGroups)->UseManualTime()->Unit(benchmark::kMillisecond);

void TwoThousandGroupsOfTenTools(benchmark::State& state) {
    LaunchToFirstPaint(state, IniText(2000, 10, 40));
}
BENCHMARK(TwoThousandGroupsOfTenTools)->UseManualTime()->Unit(benchmark::kMillisecond);

// 500,000 tools in 10 MB, split into as many groups as the argument says.
void TenMegabytes(benchmark::State& state) {
    constexpr int kTools = 500'000;
    const int groups = static_cast<int>(state.range(0));
    LaunchToFirstPaint(state, IniText(groups, kTools / groups, 21));
}
BENCHMARK(TenMegabytes)->Arg(500)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// 300,000 tools named in upper-case Cyrillic, which the duplicate check folds, split into as
// many groups as the argument says. With a UTF-8 byte-order mark: two-byte characters alone read
// as code page 936 without one.
void UpperCaseNamesOutsideAscii(benchmark::State& state) {
    constexpr int kTools = 300'000;
    const int groups = static_cast<int>(state.range(0));
    QByteArray text = "\xEF\xBB\xBF";
    int tool = 0;
    for (int group = 0; group < groups; ++group) {
        text += "[ГРУППА " + QByteArray::number(group) + "]\n";
        for (int i = 0; i < kTools / groups; ++i, ++tool) {
            text += "ИНСТРУМЕНТ " + QByteArray::number(tool) + "=/t/" + QByteArray::number(tool) +
                    ".sh\n";
        }
    }
    LaunchToFirstPaint(state, text);
}
BENCHMARK(UpperCaseNamesOutsideAscii)
    ->Arg(300)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (argc == 3 && std::strcmp(argv[1], kLaunchOption) == 0) {
        return LaunchAndReportFirstPaint(argc, argv, argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
