// dfw_bench: the sample xHCI suite through benchcmd on the conforming bench.
// The wall time splits into the fixed waits the tests prescribe and the rest:
// the waits run on the one clock, so a run at a second, much higher time
// scale shrinks only them; the two wall times give their sum in bench time
// and what they cost at scale 1000, and the rest is the overhead.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <vector>

namespace {

constexpr double kScale = 1000.0;
constexpr double kFastScale = 1000000.0;
constexpr int kRuns = 5;

// One benchcmd run in `folder`; its wall time in seconds, or a negative value when it failed.
double RunOnce(const std::string& folder, const std::string& bench, double scale)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        setenv("ZEL_BENCH", bench.c_str(), 1);
        setenv("ZEL_TIME_SCALE", std::to_string(static_cast<long>(scale)).c_str(), 1);
        setenv("ZEL_NO_POPUP_OTHER_TESTS_TO_RUN", "1", 1);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execl("./benchcmd", "benchcmd", "-app", "benchcmd", "-ts", "XhciDeviceFramework.daduvuvi",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string folder = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : std::string(argv[0]);
    folder = folder.substr(0, folder.find_last_of('/'));
    const std::string bench = argc > 1 ? argv[1] : folder + "/benches/xhci-device-framework.json";
    if (std::system(("bash " BENCH_REGISTER_SCRIPT " benchcmd >/dev/null")) != 0)
        std::fprintf(stderr, "dfw_bench: could not register benchcmd; the runs may be refused\n");

    std::vector<double> normal, fast;
    for (int i = 0; i < kRuns; ++i) {
        normal.push_back(RunOnce(folder, bench, kScale));
        fast.push_back(RunOnce(folder, bench, kFastScale));
        if (normal.back() < 0 || fast.back() < 0) {
            std::fprintf(stderr, "dfw_bench: benchcmd failed on %s (run it with make run to see why)\n", bench.c_str());
            return 1;
        }
    }
    const double wall = Median(normal);
    const double wallFast = Median(fast);
    // wall = rest + waits / scale, at both scales.
    const double waitsBench = std::max(0.0, (wall - wallFast) / (1.0 / kScale - 1.0 / kFastScale));
    const double waitsReal = waitsBench / kScale;
    const double overhead = wall - waitsReal;
    std::printf("bench: %s\n", bench.c_str());
    std::printf("runs: %d at time scale %.0f and %.0f (medians)\n", kRuns, kScale, kFastScale);
    std::printf("wall: %.3f s at %.0f, %.3f s at %.0f\n", wall, kScale, wallFast, kFastScale);
    std::printf("prescribed waits: %.3f s of bench time, %.3f s of wall time at %.0f\n", waitsBench, waitsReal, kScale);
    std::printf("overhead: %.3f s (target <= 1)\n", overhead);
    return 0;
}
