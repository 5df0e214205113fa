// Cost of one frame of each screen (clear, draw, present) at two screen sizes,
// next to the bare frame of the same size in the same run: the screen cleared
// to the background and presented through the same path.
//
//   bench_frame [--target RATIO] [--without SHORTCUT]... [Google Benchmark flags]
//
// --without turns one of the drawing shortcuts off in every game, to see what
// it is worth: text_cache, flat_layers, guide_block, clear_around_panels,
// no_clear_under_layers.
//
// After Google Benchmark's own table it prints one "@row" line per screen and
// size: figure | CPU time of a frame | the bare frame's | ratio | target | verdict.
// With repetitions (run them interleaved) the figure is their median, which a
// second run reproduces; the least of them (the frame as it costs when the
// machine's other work leaves it alone) and its ratio stand beside it in
// brackets. Without repetitions it is the one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_fixture.h"

namespace {

using namespace tallowen;
using namespace tallowen::bench;

struct Size {
    int width;
    int height;
    std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

const Size kSizes[] = {{1440, 900}, {1100, 740}};

// One game per screen and size, each left standing on its screen, so that
// interleaved repetitions can come back to it.
std::vector<std::string>& turned_off() {
    static std::vector<std::string> names;
    return names;
}

void apply_shortcuts(Game& game) {
    UIRenderer& ui = *game.ui_renderer();
    for (const std::string& name : turned_off()) {
        if (name == "text_cache") ui.text_cache().set_enabled(false);
        if (name == "flat_layers") ui.shortcuts.flat_layers = false;
        if (name == "guide_block") ui.shortcuts.guide_block = false;
        if (name == "clear_around_panels") ui.shortcuts.clear_around_panels = false;
        if (name == "no_clear_under_layers") ui.shortcuts.no_clear_under_layers = false;
    }
}

std::map<std::string, std::unique_ptr<Game>>& games() {
    static std::map<std::string, std::unique_ptr<Game>> all;
    return all;
}

Game& game_for(const Size& size, const std::string& scene_name) {
    auto& all = games();
    const std::string key = size.name() + "/" + scene_name;
    auto it = all.find(key);
    if (it == all.end()) {
        auto game = make_bench_game(size.width, size.height);
        apply_shortcuts(*game);
        Scene scene{};
        if (scene_named(scene_name, scene)) {
            go_to(*game, scene);
            // The first frame of a screen renders its texts; the figures are of the frames after it.
            game->draw();
        }
        it = all.emplace(key, std::move(game)).first;
    }
    return *it->second;
}

void BM_floor(benchmark::State& state, Size size) {
    Game& game = game_for(size, "floor");
    for (auto _ : state) {
        floor_frame(game);
    }
    benchmark::DoNotOptimize(game.display()->presents());
}

void BM_scene(benchmark::State& state, Size size, std::string scene_name) {
    Game& game = game_for(size, scene_name);
    const GameState before = game.state();
    for (auto _ : state) {
        game.draw();
    }
    if (game.state() != before) {
        state.SkipWithError("drawing changed the game's state");
    }
    benchmark::DoNotOptimize(game.display()->presents());
}

// Google Benchmark's console table, then the figures against the bare frame.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(double target) : ConsoleReporter(OO_Tabular), target_(target) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                errors_.push_back(run.run_name.function_name);
                continue;
            }
            Figure& f = figures_[run.run_name.function_name];
            f.unit_scale = unit_to_ns(run.time_unit);
            if (run.run_type != Run::RT_Aggregate) {
                f.singles.push_back(run.GetAdjustedCPUTime());
            } else if (run.aggregate_name == "min") {
                f.min_ns = run.GetAdjustedCPUTime();
            } else if (run.aggregate_name == "median") {
                f.median_ns = run.GetAdjustedCPUTime();
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf(
            "\nframe cost per screen, CPU time, as a ratio to the bare frame (median of the "
            "repetitions; the least of them and its ratio in brackets):\n");
        for (const Size& size : kSizes) {
            const auto floor_it = figures_.find("frame/" + size.name() + "/floor");
            if (floor_it == figures_.end()) {
                continue;
            }
            const double floor_us = floor_it->second.median_us();
            const double floor_least_us = floor_it->second.least_us();
            std::printf("@row|frame %s floor (clear+present)|%.1f us (%.1f)|%.1f us|1.00|-|-\n", size.name().c_str(),
                        floor_us, floor_least_us, floor_us);
            for (const auto& s : scenes()) {
                const auto it = figures_.find("frame/" + size.name() + "/" + std::string(s.name));
                if (it == figures_.end()) {
                    continue;
                }
                const double us = it->second.median_us();
                const double least_us = it->second.least_us();
                const double ratio = us / floor_us;
                std::printf("@row|frame %s %s|%.1f us (%.1f)|%.1f us|%.2f (%.2f)|<= %.1fx|%s\n", size.name().c_str(),
                            std::string(s.name).c_str(), us, least_us, floor_us, ratio, least_us / floor_least_us,
                            target_, ratio <= target_ ? "ok" : "MISS");
            }
        }
        for (const auto& name : errors_) {
            std::printf("@row|%s|error|-|-|-|MISS\n", name.c_str());
        }
    }

private:
    struct Figure {
        double min_ns = -1;
        double median_ns = -1;
        double unit_scale = 1;
        std::vector<double> singles;
        double least_us() const { return (min_ns >= 0 ? min_ns : median(singles)) * unit_scale / 1000.0; }
        double median_us() const { return (median_ns >= 0 ? median_ns : median(singles)) * unit_scale / 1000.0; }
    };

    static double unit_to_ns(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kNanosecond: return 1.0;
            case benchmark::kMicrosecond: return 1e3;
            case benchmark::kMillisecond: return 1e6;
            case benchmark::kSecond: return 1e9;
        }
        return 1.0;
    }

    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
    }

    double target_;
    std::map<std::string, Figure> figures_;
    std::vector<std::string> errors_;
};

double least(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
    use_dummy_drivers();
    double target = 1.5;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--target") == 0 && i + 1 < argc) {
            target = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--without") == 0 && i + 1 < argc) {
            const std::string name = argv[++i];
            if (name != "text_cache" && name != "flat_layers" && name != "guide_block" &&
                name != "clear_around_panels" && name != "no_clear_under_layers") {
                std::fprintf(stderr, "no shortcut named %s\n", name.c_str());
                return 2;
            }
            turned_off().push_back(name);
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    for (const Size& size : kSizes) {
        benchmark::RegisterBenchmark(("frame/" + size.name() + "/floor").c_str(), BM_floor, size)
            ->Unit(benchmark::kMicrosecond)
            ->ComputeStatistics("min", least);
        for (const auto& s : scenes()) {
            benchmark::RegisterBenchmark(("frame/" + size.name() + "/" + std::string(s.name)).c_str(), BM_scene, size,
                                         std::string(s.name))
                ->Unit(benchmark::kMicrosecond)
                ->ComputeStatistics("min", least);
        }
    }
    RatioReporter reporter(target);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    games().clear();
    shutdown_sdl();
    return 0;
}
