// The living launcher on the sample device, measured from outside as a driver
// sees it, each figure beside its baseline in the same run:
// - exec to the first painted home screen, against exec of a minimal xcb
//   program to its first mapped, painted window;
// - touch to pressed face (XTEST press, pixels read back until the face
//   changes), against the same client's raw round trip to the X server;
// - peak resident memory with the home screen and the popup shown;
// - processor time of an idle launcher over 60 s (clock ticking).
// Run under an X server: scripts/with-x.sh build/bin/bench-living
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t MINIMAL_COLOUR = 0x00FF00;
constexpr int ITEM_X = 12 + 2 * 156 + 75; // launch item 3 of the sample device
constexpr int ITEM_Y = 195;

std::string Bin(const char* pszName) { return fs::path(TAVO_BINARY_DIR) / "bin" / pszName; }

// One connection of the measuring client.
struct Probe {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* pScreen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    ~Probe() { xcb_disconnect(c); }

    std::vector<std::uint32_t> Region(int x, int y, int w, int h)
    {
        std::vector<std::uint32_t> pixels;
        auto* pImage = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pScreen->root, x, y, w, h, ~0u), nullptr);
        if (pImage && xcb_get_image_data_length(pImage) >= w * h * 4) {
            pixels.resize(static_cast<size_t>(w) * h);
            std::memcpy(pixels.data(), xcb_get_image_data(pImage), pixels.size() * 4);
            for (auto& v : pixels) v &= 0xFFFFFF;
        }
        std::free(pImage);
        return pixels;
    }
    void RoundTrip() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
    void Fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0)
    {
        xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, pScreen->root, static_cast<int16_t>(x),
                            static_cast<int16_t>(y), 0);
        xcb_flush(c);
    }
};

bool WaitFor(const std::function<bool()>& pred, int nTimeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (Clock::now() < deadline) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

pid_t Spawn(const std::vector<std::string>& args)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void End(pid_t pid)
{
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// A copy of the sample device whose stand-ins stay tiny, so that none covers
// the home screen while it is measured.
class Device {
public:
    Device()
    {
        m_root = fs::temp_directory_path() / ("tavo-bench-" + std::to_string(getpid()));
        fs::remove_all(m_root);
        fs::copy(fs::path(TAVO_BINARY_DIR) / "device", m_root,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        // Stand-ins open small windows at the bottom edge, off the buttons.
        ::setenv("TAVO_PEER_GEOMETRY", "10x10+395+470", 1);
    }
    ~Device() { fs::remove_all(m_root); }
    pid_t StartLauncher() const { return Spawn({Bin("tavo-launcher"), "--root", m_root.string()}); }

private:
    fs::path m_root;
};

// The clock and date are drawn in yellow over the GPS picture at the first paint.
bool HomePainted(Probe& probe)
{
    for (std::uint32_t v : probe.Region(286, 2, 129, 80)) {
        if ((v >> 16) > 0xC0 && ((v >> 8) & 0xFF) > 0xC0 && (v & 0xFF) < 0x60) return true;
    }
    return false;
}

bool MinimalPainted(Probe& probe)
{
    const auto pixels = probe.Region(400, 240, 1, 1);
    return !pixels.empty() && pixels[0] == MINIMAL_COLOUR;
}

// The baseline program: one window, mapped and filled with one colour.
int MinimalWindow()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {MINIMAL_COLOUR, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, 0, 0, 800, 480, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, w);
    xcb_flush(c);
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) std::free(e);
    return 0;
}

void BM_ExecToFirstPaint_Launcher(benchmark::State& state)
{
    Device device;
    Probe probe;
    for (auto _ : state) {
        const auto start = Clock::now();
        const pid_t pid = device.StartLauncher();
        const bool bPainted = WaitFor([&] { return HomePainted(probe); }, 20000);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        End(pid);
        if (!bPainted) state.SkipWithError("the home screen was never painted");
        WaitFor([&] { return !HomePainted(probe); }, 5000);
    }
}
BENCHMARK(BM_ExecToFirstPaint_Launcher)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ExecToFirstPaint_MinimalXcb(benchmark::State& state)
{
    Probe probe;
    for (auto _ : state) {
        const auto start = Clock::now();
        const pid_t pid = Spawn({Bin("bench-living"), "--minimal-window"});
        const bool bPainted = WaitFor([&] { return MinimalPainted(probe); }, 20000);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        End(pid);
        if (!bPainted) state.SkipWithError("the minimal window was never painted");
        WaitFor([&] { return !MinimalPainted(probe); }, 5000);
    }
}
BENCHMARK(BM_ExecToFirstPaint_MinimalXcb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

double Median(std::vector<double> samples)
{
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Press on a launch item, read back until its face changes; the finger then
// slides off before it lifts, which cancels the click.
void BM_TapToPressedFace_Launcher(benchmark::State& state)
{
    Device device;
    Probe probe;
    const pid_t pid = device.StartLauncher();
    if (!WaitFor([&] { return HomePainted(probe); }, 20000)) state.SkipWithError("no home screen");
    std::vector<double> samples;
    for (auto _ : state) {
        const auto normal = probe.Region(ITEM_X - 60, ITEM_Y - 60, 120, 120);
        probe.Fake(XCB_MOTION_NOTIFY, 0, ITEM_X, ITEM_Y);
        const auto start = Clock::now();
        probe.Fake(XCB_BUTTON_PRESS, 1);
        const bool bPressed = WaitFor([&] { return probe.Region(ITEM_X - 60, ITEM_Y - 60, 120, 120) != normal; }, 2000);
        const double dSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(dSeconds);
        samples.push_back(dSeconds * 1000);
        probe.Fake(XCB_MOTION_NOTIFY, 0, 400, 20);
        probe.Fake(XCB_BUTTON_RELEASE, 1);
        WaitFor([&] { return probe.Region(ITEM_X - 60, ITEM_Y - 60, 120, 120) == normal; }, 2000);
        if (!bPressed) {
            state.SkipWithError("the item shows no pressed face (a device without pictures?)");
            break;
        }
    }
    state.counters["median_ms"] = Median(samples);
    End(pid);
}
BENCHMARK(BM_TapToPressedFace_Launcher)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_TapToPressedFace_RawRoundTrip(benchmark::State& state)
{
    Probe probe;
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        probe.RoundTrip();
        const double dSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(dSeconds);
        samples.push_back(dSeconds * 1000);
    }
    state.counters["median_ms"] = Median(samples);
}
BENCHMARK(BM_TapToPressedFace_RawRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

long StatusKb(pid_t pid, const char* pszField)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(pszField, 0) == 0) return std::atol(line.c_str() + std::strlen(pszField));
    }
    return -1;
}

double CpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Peak resident memory after the home screen and the popup have been drawn.
void BM_PeakMemory_HomeAndPopup(benchmark::State& state)
{
    Device device;
    Probe probe;
    for (auto _ : state) {
        const pid_t pid = device.StartLauncher();
        if (!WaitFor([&] { return HomePainted(probe); }, 20000)) state.SkipWithError("no home screen");
        Spawn({Bin("tavo-send"), "post", "--title", "Launcher", "2028", "2", "1001"});
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        state.counters["peak_rss_MB"] = static_cast<double>(StatusKb(pid, "VmHWM:")) / 1024.0;
        End(pid);
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
}
BENCHMARK(BM_PeakMemory_HomeAndPopup)->Unit(benchmark::kMillisecond)->Iterations(1);

// Processor time of the launcher left alone for 60 s with its clock ticking.
void BM_IdleCpu_60s(benchmark::State& state)
{
    Device device;
    Probe probe;
    for (auto _ : state) {
        const pid_t pid = device.StartLauncher();
        if (!WaitFor([&] { return HomePainted(probe); }, 20000)) state.SkipWithError("no home screen");
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double dBefore = CpuSeconds(pid);
        std::this_thread::sleep_for(std::chrono::seconds(60));
        state.counters["cpu_percent_of_core"] = (CpuSeconds(pid) - dBefore) / 60.0 * 100.0;
        End(pid);
    }
}
BENCHMARK(BM_IdleCpu_60s)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--minimal-window") == 0) return MinimalWindow();
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("usage: bench-living [benchmark options]\n"
                    "Measures the launcher on the sample device under the X server in DISPLAY\n"
                    "(scripts/with-x.sh build/bin/bench-living). --minimal-window runs the baseline\n"
                    "program of the start-up figure.\n");
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
