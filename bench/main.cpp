// textfx_bench: every workload of bench/ in one program, then one summary of
// the figures with the ratios beside them and the goals they are held to.
//
//   textfx_bench [--summary-only] [Google Benchmark flags]
//
// Every figure in the summary is the median over the repetitions
// (--benchmark_repetitions) of a CPU-time rate; run the repetitions
// interleaved (--benchmark_enable_random_interleaving=true) on a shared
// machine so that a burst of load does not fall on one engine only.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Holds what the benchmark library reported for one benchmark name, keyed by that name with its
// run-option suffixes cut off. ReportRuns fills these records while the benchmarks run, and
// PrintSummary reads them once the runs are over, to print tables, ratios and goal verdicts. The
// name is the link between the two halves: the printing code rebuilds names such as
// "Blur/w51/fade/ours" and looks them up, so a change of naming on either side loses the figure. A
// figure that was not measured is carried as a negative or zero value, or as 1e30 for a lowest
// ratio, and prints as a dash or is left out in most tables.
struct Figures {
    std::map<std::string, double> counters;                 // other counters, from the last run
    std::map<std::string, std::vector<double>> counterRuns; // every repetition
    std::vector<double> rates;                              // Mpix/s per repetition
    std::vector<double> micros; // CPU microseconds per iteration, per repetition
    // Negative until a median aggregate arrives; Rate and Micros then prefer it to a median of
    // their own over the repetitions.
    double medianRate = -1.0;   // from the median aggregate, when there is one
    double medianMicros = -1.0;
};

// Takes its argument by value because sorting reorders it, and the caller's list must stay in
// repetition order for RaceRatios. An even count averages the two middle values, so {4, 1, 3, 2}
// gives 2.5; an empty list gives -1, which callers read as not measured.
double Median(std::vector<double> v) {
    if (v.empty()) {
        return -1.0;
    }
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Brings a time reported in the benchmark's own unit to microseconds, so that benchmarks
// registered with different units can be compared: 2500 ns and 0.0025 ms both become 2.5.
double ToMicros(double t, benchmark::TimeUnit unit) {
    switch (unit) {
    case benchmark::kNanosecond:
        return t * 1e-3;
    case benchmark::kMicrosecond:
        return t;
    case benchmark::kMillisecond:
        return t * 1e3;
    // The remaining unit is the second.
    default:
        return t * 1e6;
    }
}

// Splits "a/b/c/d" at '/'.
std::vector<std::string> Split(const std::string& s) {
    // Starts with one empty part so that back() is valid from the first character. The result
    // therefore has one part more than there are slashes, which the callers rely on when they
    // check the number of parts.
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == '/') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

// Gathers figures as a reporter during the runs and prints the summary afterwards on request. The
// normal console output is passed on to the base class unless quiet is set.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    explicit SummaryReporter(bool quiet) : quiet(quiet) {}

    // Returning true lets the benchmarks go ahead; false would stop them. Quiet mode skips the
    // base class here and in ReportRuns alike, since the base prepares its column layout from the
    // context.
    bool ReportContext(const Context& context) override {
        return quiet ? true : ConsoleReporter::ReportContext(context);
    }

    // Called repeatedly as results come in, with repetitions and their aggregates, so it adds to
    // the records and does not replace them.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Skipped before the name is entered anywhere, so a benchmark that fails in all its
            // repetitions gets no row at all.
            if (run.error_occurred) {
                continue;
            }
            // The run name leaves out the aggregate's name, so a median and the repetitions it
            // summarises land in the same record.
            std::string name = run.run_name.str();
            // The library appends run options to the name as further slash-separated parts. They
            // have to go because the tables recognise a benchmark by its exact number of parts:
            // "Blur/w51/fade/ours/min_time:0.500/repeats:5" becomes "Blur/w51/fade/ours".
            for (const char* suffix : {"/min_time:", "/repeats:", "/iterations:", "/manual_time"}) {
                const size_t at = name.find(suffix);
                if (at != std::string::npos) {
                    name.erase(at);
                }
            }
            // Registration order (the family), not the order of running,
            // which interleaving shuffles.
            order[name] = static_cast<size_t>(run.family_index);
            Figures& f = figures[name];
            const auto counter = run.counters.find("Mpix/s");
            const double micros = ToMicros(run.GetAdjustedCPUTime(), run.time_unit);
            // Of the aggregates just the median is kept. The continue below keeps all of them out
            // of the per-repetition lists, where a mean or a deviation would be counted as one
            // more repetition.
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    if (counter != run.counters.end()) {
                        f.medianRate = counter->second.value;
                    }
                    f.medianMicros = micros;
                }
                continue;
            }
            if (counter != run.counters.end()) {
                f.rates.push_back(counter->second.value);
            }
            // Appends all counters of a run together, which is what lets RaceRatios pair two
            // engines by position.
            for (const auto& c : run.counters) {
                f.counters[c.first] = c.second.value;
                f.counterRuns[c.first].push_back(c.second.value);
            }
            f.micros.push_back(micros);
        }
        if (!quiet) {
            ConsoleReporter::ReportRuns(runs);
        }
    }

    void PrintSummary() const {
        PrintGlyphs();
        PrintBlur();
        PrintFrames();
        PrintScaling();
        PrintGoals();
    }

private:
    // CPU-time rate in Mpix/s, or -1 when the name is unknown or carries no such counter.
    double Rate(const std::string& name) const {
        const auto it = figures.find(name);
        if (it == figures.end()) {
            return -1.0;
        }
        return it->second.medianRate >= 0.0 ? it->second.medianRate : Median(it->second.rates);
    }
    // Value from the last repetition, for counts such as pixels or bytes rather than timings.
    // Absent counters give 0 here and in MedianCounter, whereas Rate and Micros give -1, so
    // callers test the two groups differently.
    double Counter(const std::string& name, const char* counter) const {
        const auto it = figures.find(name);
        if (it == figures.end()) {
            return 0.0;
        }
        const auto c = it->second.counters.find(counter);
        return c == it->second.counters.end() ? 0.0 : c->second;
    }
    // Median over the repetitions, for counters that are themselves timings or rates and so vary
    // with the load of the machine.
    double MedianCounter(const std::string& name, const std::string& counter) const {
        const auto it = figures.find(name);
        if (it == figures.end()) {
            return 0.0;
        }
        const auto c = it->second.counterRuns.find(counter);
        return c == it->second.counterRuns.end() ? 0.0 : Median(c->second);
    }
    // CPU microseconds per iteration, or -1 when not measured; callers that add times up clamp
    // this to 0 first.
    double Micros(const std::string& name) const {
        const auto it = figures.find(name);
        if (it == figures.end()) {
            return -1.0;
        }
        return it->second.medianMicros >= 0.0 ? it->second.medianMicros : Median(it->second.micros);
    }

    // Rows (workload) and engines of one family, in the order they ran first.
    void Collect(const char* family, size_t engineField, std::vector<std::string>* rows,
                 std::vector<std::string>* engines) const {
        // The order map is sorted by name, so its pairs are turned round to sort by family index
        // first; the name decides between equal indices.
        std::vector<std::pair<size_t, std::string>> names;
        for (const auto& entry : order) {
            names.emplace_back(entry.second, entry.first);
        }
        std::sort(names.begin(), names.end());
        for (const auto& entry : names) {
            const std::vector<std::string> parts = Split(entry.second);
            // The engine must be the last part. With engineField 3,
            // "Glyph/50x50-one/rotscale/ours" has the four parts required and yields the row
            // "50x50-one/rotscale" and the engine "ours"; a name with more or fewer parts is
            // passed over.
            if (parts.size() != engineField + 1 || parts[0] != family) {
                continue;
            }
            std::string row = parts[1];
            for (size_t i = 2; i < engineField; ++i) {
                row += "/" + parts[i];
            }
            // A linear search instead of a set, because the order of first appearance is the order
            // of the printed rows.
            if (std::find(rows->begin(), rows->end(), row) == rows->end()) {
                rows->push_back(row);
            }
            if (std::find(engines->begin(), engines->end(), parts[engineField]) == engines->end()) {
                engines->push_back(parts[engineField]);
            }
        }
        // Ours first, the floor last: the ratios read from left to right.
        std::stable_sort(engines->begin(), engines->end(),
                         [](const std::string& a, const std::string& b) {
                             auto rank = [](const std::string& e) {
                                 return e == "ours" ? 0 : e == "floor" ? 2 : 1;
                             };
                             return rank(a) < rank(b);
                         });
    }

    // The column heads of a table of engines: each engine's figure, then
    // ours against each of the others.
    static void PrintEngineHeader(const std::vector<std::string>& engines) {
        std::printf("%-24s", "workload");
        for (const std::string& e : engines) {
            std::printf(" %12s", e.c_str());
        }
        // Same order and same skipping of ours as in the row loops of both rate tables; if one
        // changes, the columns no longer stand under their heads.
        for (const std::string& e : engines) {
            if (e != "ours") {
                std::printf(" %12s", ("ours/" + e).c_str());
            }
        }
        std::printf("\n");
    }

    void PrintRateTable(const char* family, const char* title) const {
        std::vector<std::string> rows, engines;
        // Names have the form family/a/b/engine, so the engine is part 3 and the row is made of
        // two parts. A family that was filtered out on the command line has no rows and prints
        // nothing, not even its title.
        Collect(family, 3, &rows, &engines);
        if (rows.empty()) {
            return;
        }
        std::printf("\n%s\n", title);
        PrintEngineHeader(engines);
        for (const std::string& row : rows) {
            std::printf("%-24s", row.c_str());
            const std::string prefix = std::string(family) + "/" + row + "/";
            for (const std::string& e : engines) {
                const double r = Rate(prefix + e);
                if (r < 0.0) {
                    std::printf(" %12s", "-");
                } else {
                    std::printf(" %12.1f", r);
                }
            }
            const double ours = Rate(prefix + "ours");
            for (const std::string& e : engines) {
                if (e == "ours") {
                    continue;
                }
                const double r = Rate(prefix + e);
                // Both rates must be positive, which covers the -1 of an unmeasured engine and
                // keeps a zero from being divided by.
                if (ours <= 0.0 || r <= 0.0) {
                    std::printf(" %12s", "-");
                } else {
                    // One digit narrower than the other cells to make room for the x. Above 1
                    // means ours is faster: 300 against 150 Mpix/s prints 2.00x.
                    std::printf(" %11.2fx", ours / r);
                }
            }
            std::printf("\n");
        }
    }

    void PrintGlyphs() const {
        PrintRateTable("Glyph",
                       "Glyph frames, 300 glyphs on 1920x1080: Mpix/s over the covered area "
                       "(w x h x scale^2 per glyph), the same numerator for every engine; each "
                       "engine run on its own");
        PrintRaceTable();
        PrintFixedCosts();
    }

    // GlyphFixed/<engine>: an engine's own cost of a frame and of a draw call.
    void PrintFixedCosts() const {
        for (const auto& entry : figures) {
            // 11 is the length of "GlyphFixed/"; what follows it is the engine's name. The same
            // pattern with 10 picks out "GlyphRace/" below.
            if (entry.first.compare(0, 11, "GlyphFixed/") != 0) {
                continue;
            }
            std::printf("%s fixed costs: %.1f us per frame (no glyph, one pixel read back), "
                        "%.2f us per draw call (300 glyphs of 1x1), medians\n",
                        entry.first.substr(11).c_str(), MedianCounter(entry.first, "frame_us"),
                        MedianCounter(entry.first, "draw_us"));
        }
    }

    // GlyphRace/<workload>: counters per engine, Mpix/s, each iteration
    // drawing one frame with every engine in turn.
    std::vector<std::string> RaceEngines() const {
        std::vector<std::string> engines;
        for (const auto& entry : figures) {
            if (entry.first.compare(0, 10, "GlyphRace/") != 0) {
                continue;
            }
            // Each counter of a race is taken as an engine, so a race benchmark must not report
            // counters of another kind: they would become columns of the table.
            for (const auto& c : entry.second.counterRuns) {
                if (std::find(engines.begin(), engines.end(), c.first) == engines.end()) {
                    engines.push_back(c.first);
                }
            }
        }
        // Same ranking as in Collect, so both tables put ours first and the floor last. The
        // engines between them come from maps and so start from name order, not registration
        // order.
        std::stable_sort(engines.begin(), engines.end(),
                         [](const std::string& a, const std::string& b) {
                             auto rank = [](const std::string& e) {
                                 return e == "ours" ? 0 : e == "floor" ? 2 : 1;
                             };
                             return rank(a) < rank(b);
                         });
        return engines;
    }

    double Race(const std::string& workload, const std::string& engine) const {
        return MedianCounter("GlyphRace/" + workload, engine);
    }

    // ours / engine on a raced workload, one ratio per repetition (both
    // figures of a repetition come from the same iterations).
    std::vector<double> RaceRatios(const std::string& workload, const std::string& engine) const {
        // Dividing within a repetition cancels load that slowed both engines: rates of 200 and 100
        // for ours against 100 and 50 give 2 and 2, although the machine was half as fast the
        // second time.
        std::vector<double> out;
        const auto it = figures.find("GlyphRace/" + workload);
        if (it == figures.end()) {
            return out;
        }
        const auto ours = it->second.counterRuns.find("ours");
        const auto other = it->second.counterRuns.find(engine);
        if (ours == it->second.counterRuns.end() || other == it->second.counterRuns.end()) {
            return out;
        }
        // Position r has to mean the same repetition in both lists, which holds when each run
        // reports both engines. The shorter list sets the end, and pairs with a zero rate are
        // dropped.
        for (size_t r = 0; r < ours->second.size() && r < other->second.size(); ++r) {
            if (other->second[r] > 0.0 && ours->second[r] > 0.0) {
                out.push_back(ours->second[r] / other->second[r]);
            }
        }
        return out;
    }

    // The lowest median over the raced workloads whose motion is given
    // ("" for all) of ours / engine, with that workload's range over the
    // repetitions.
    struct Lowest {
        // 1e30 stands for no ratio found and is tested as >= 1e29 by RaceGoal. The range stays
        // 0..0 until a workload is taken.
        double median = 1e30, lo = 0.0, hi = 0.0;
        std::string workload;
    };
    Lowest LowestRaceRatio(const std::string& motion, const std::string& engine) const {
        Lowest worst;
        for (const auto& entry : figures) {
            if (entry.first.compare(0, 10, "GlyphRace/") != 0) {
                continue;
            }
            const std::string workload = entry.first.substr(10);
            // Compares the whole last part, so "scale" does not also pick up "rotscale". Without a
            // slash, rfind returns npos, adding 1 wraps to 0, and the entire name is compared.
            if (!motion.empty() && workload.substr(workload.rfind('/') + 1) != motion) {
                continue;
            }
            const std::vector<double> r = RaceRatios(workload, engine);
            // An engine that took no part in this race says nothing about the goal, so the
            // workload is passed over.
            if (r.empty()) {
                continue;
            }
            const double m = Median(r);
            // The range is taken together with the median, so lo and hi describe the workload that
            // is named and not the spread over all workloads. On a tie the first in name order
            // stays.
            if (m < worst.median) {
                worst.median = m;
                worst.lo = *std::min_element(r.begin(), r.end());
                worst.hi = *std::max_element(r.begin(), r.end());
                worst.workload = workload;
            }
        }
        return worst;
    }

    // Prints one verdict with the workload that decided it. Reaching the goal exactly counts as
    // met, and an engine that was not raced is reported as not measured rather than missed.
    static void RaceGoal(const std::string& what, const Lowest& v, double goal) {
        if (v.median >= 1e29) {
            std::printf("  %-52s %9s  (goal >= %.1fx)  not measured\n", what.c_str(), "-", goal);
            return;
        }
        std::printf("  %-52s %8.2fx  (goal >= %.1fx)  %-6s  %s; repetitions %.2f..%.2f\n",
                    what.c_str(), v.median, goal, v.median >= goal ? "met" : "MISSED",
                    v.workload.c_str(), v.lo, v.hi);
    }

    void PrintRaceTable() const {
        // Built from the order map instead of the figures, to list the workloads as registered
        // rather than by name.
        std::vector<std::pair<size_t, std::string>> rows;
        for (const auto& entry : order) {
            if (entry.first.compare(0, 10, "GlyphRace/") == 0) {
                rows.emplace_back(entry.second, entry.first.substr(10));
            }
        }
        if (rows.empty()) {
            return;
        }
        std::sort(rows.begin(), rows.end());
        const std::vector<std::string> engines = RaceEngines();
        std::printf("\nGlyph frames raced: every iteration draws with every engine in turn, one "
                    "frame untimed and one timed on the thread's CPU clock; Mpix/s, medians\n");
        PrintEngineHeader(engines);
        for (const auto& row : rows) {
            std::printf("%-24s", row.second.c_str());
            for (const std::string& e : engines) {
                // Race gives 0 for an engine without a figure on this workload, so the cell shows
                // 0.0 and the ratio column a dash.
                std::printf(" %12.1f", Race(row.second, e));
            }
            const double ours = Race(row.second, "ours");
            for (const std::string& e : engines) {
                if (e == "ours") {
                    continue;
                }
                const double r = Race(row.second, e);
                if (ours <= 0.0 || r <= 0.0) {
                    std::printf(" %12s", "-");
                } else {
                    std::printf(" %11.2fx", ours / r);
                }
            }
            std::printf("\n");
        }
    }

    void PrintBlur() const {
        PrintRateTable("Blur",
                       "Blur band, 1920x200 premultiplied: Mpix/s (ours filters and composites "
                       "over the destination; opencv filters only, then scales for a fade)");
        for (const char* fade : {"plain", "fade"}) {
            double lo = 1e30, hi = 0.0;
            std::string each;
            if (Spread(fade, &lo, &hi, &each)) {
                // Spread returned true, so lo is above zero and the division is sound. Costs from
                // 0.50 to 0.54 ns per pixel are a spread of 8%.
                std::printf(
                    "ours %-5s: ns per pixel, windows 1 3 15 51 101 timed in turn within each "
                    "iteration: %s; spread %.1f%%\n",
                    fade, each.c_str(), 100.0 * (hi / lo - 1.0));
            }
        }
    }

    // The per-window costs of BlurSpread/<fade> (medians over repetitions of
    // the interleaved measurement), else of the separate Blur runs.
    bool Spread(const char* fade, double* lo, double* hi, std::string* each) const {
        *lo = 1e30;
        *hi = 0.0;
        char buffer[32];
        // The same windows are listed in BlurNames; a window added to the workloads has to be
        // added in both places to be judged.
        for (int w : {1, 3, 15, 51, 101}) {
            // Builds the counter name from the window, for example "w51_ns".
            double ns =
                MedianCounter("BlurSpread/" + std::string(fade), "w" + std::to_string(w) + "_ns");
            if (ns <= 0.0) {
                // The fallback is decided window by window. Mpix/s turns into ns per pixel as 1000
                // / rate, so 2000 Mpix/s is 0.5 ns; an unmeasured rate of -1 becomes 0 and the
                // window is left out.
                const double r = Rate("Blur/w" + std::to_string(w) + "/" + fade + "/ours");
                ns = r > 0.0 ? 1e3 / r : 0.0;
            }
            if (ns > 0.0) {
                *lo = std::min(*lo, ns);
                *hi = std::max(*hi, ns);
                // Appends to the caller's string, which is not cleared here as lo and hi are, so
                // it must come in empty.
                std::snprintf(buffer, sizeof buffer, "%s%.3f", each->empty() ? "" : " ", ns);
                *each += buffer;
            }
        }
        // True as soon as one window was measured; lo and hi are then both positive. On false, lo
        // is still 1e30 and must not be used.
        return *hi > 0.0;
    }

    void PrintFrames() const {
        std::vector<std::string> rows, kinds;
        Collect("Frame", 3, &rows, &kinds);
        if (rows.empty()) {
            return;
        }
        std::printf("\nWhole frames, reference layout (300 glyphs, 48-pixel font, 1920x1080): CPU "
                    "microseconds per frame at t = 0.25, 0.5, 0.75; Mpx = pixels sampled per "
                    "frame; outside = share of the frame outside the pixel loops (null kernels / "
                    "full; bare = destination without pixels / full)\n");
        std::printf("%-22s %7s %7s %7s %6s %6s %6s %8s %8s\n", "effect", "t0.25", "t0.50", "t0.75",
                    "Mpx", "Mpx", "Mpx", "outside", "bare");
        std::vector<std::string> effects;
        for (const std::string& row : rows) {
            // A row is "<effect>/t0.25", and cutting at the last slash leaves the effect. This
            // folds the three times of an effect into one printed line.
            const std::string effect = row.substr(0, row.rfind('/'));
            if (std::find(effects.begin(), effects.end(), effect) == effects.end()) {
                effects.push_back(effect);
            }
        }
        for (const std::string& effect : effects) {
            double full[3], mpx[3];
            double sumFull = 0.0, sumBare = 0.0, sumNull = 0.0;
            const char* ts[3] = {"t0.25", "t0.50", "t0.75"};
            for (int i = 0; i < 3; ++i) {
                const std::string base = "Frame/" + effect + "/" + ts[i] + "/";
                full[i] = Micros(base + "full");
                mpx[i] = Counter(base + "full", "Mpx");
                // Unmeasured times come back as -1 and are raised to 0 so that they do not lower
                // the sums.
                sumFull += std::max(full[i], 0.0);
                sumBare += std::max(Micros(base + "bare"), 0.0);
                sumNull += std::max(Micros(base + "null"), 0.0);
            }
            std::printf("%-22s %7.0f %7.0f %7.0f", effect.c_str(), full[0], full[1], full[2]);
            for (double m : mpx) {
                std::printf(" %6.2f", m);
            }
            // A ratio of sums, not a mean of three ratios, so a long frame weighs more than a
            // short one: null times of 20, 30 and 50 us against full times of 200, 300 and 500 us
            // give 10%.
            std::printf(" %7.0f%%", sumFull > 0.0 ? 100.0 * sumNull / sumFull : 0.0);
            std::printf(" %7.0f%%\n", sumFull > 0.0 ? 100.0 * sumBare / sumFull : 0.0);
        }
    }

    // Scaling/<effect>/g<glyphs>/<size>, in the order registered.
    std::vector<std::vector<std::string>> ScalingRows() const {
        std::vector<std::pair<size_t, std::vector<std::string>>> rows;
        for (const auto& entry : order) {
            const std::vector<std::string> parts = Split(entry.first);
            // The four parts checked here are what lets the callers index p[1] to p[3] without a
            // test of their own.
            if (parts.size() == 4 && parts[0] == "Scaling") {
                rows.emplace_back(entry.second, parts);
            }
        }
        std::sort(rows.begin(), rows.end());
        std::vector<std::vector<std::string>> out;
        for (auto& r : rows) {
            out.push_back(r.second);
        }
        return out;
    }

    // The spread of the cost per glyph over the glyph counts on the
    // reference destination, max / min - 1, of the effect at rest: the one
    // whose work per glyph does not depend on the number of glyphs (the
    // others stagger their glyphs over the text, or blur its rows).
    double ScalingSpread(std::string* effect) const {
        // Lowest and highest cost per effect. With the filter below it holds at most one entry.
        std::map<std::string, std::pair<double, double>> range;
        for (const std::vector<std::string>& p : ScalingRows()) {
            if (p[3] != "1920x1080" || p[1] != "No Animation") {
                continue;
            }
            const double us = MedianCounter(Join(p), "us_per_glyph");
            if (us <= 0.0) {
                continue;
            }
            // emplace leaves an existing entry alone and returns it, so the first cost sets both
            // ends and later ones widen them.
            auto it = range.emplace(p[1], std::make_pair(us, us)).first;
            it->second.first = std::min(it->second.first, us);
            it->second.second = std::max(it->second.second, us);
        }
        double worst = -1.0;
        for (const auto& r : range) {
            // Costs of 0.10, 0.11 and 0.12 us per glyph give 0.2, a spread of 20%; a single glyph
            // count gives 0. With nothing measured the result stays -1 and the effect's name is
            // left untouched.
            const double spread = r.second.second / r.second.first - 1.0;
            if (spread > worst) {
                worst = spread;
                *effect = r.first;
            }
        }
        return worst;
    }

    // Puts back together what Split took apart, to get the key under which the figures of a
    // scaling row are stored.
    static std::string Join(const std::vector<std::string>& parts) {
        std::string s;
        for (const std::string& p : parts) {
            s += (s.empty() ? "" : "/") + p;
        }
        return s;
    }

    void PrintScaling() const {
        const std::vector<std::vector<std::string>> rows = ScalingRows();
        if (rows.empty()) {
            return;
        }
        std::printf("\nScaling: whole frames at t = 0.5 of the reference layout with more glyphs "
                    "(1920x1080) and on other destinations (300 glyphs); medians; memory = the "
                    "module's peak engine bytes over the first frames\n");
        std::printf("%-22s %7s %10s %10s %8s %8s %12s %12s\n", "effect", "glyphs", "dest",
                    "us/frame", "us/glyph", "Mpx", "bytes/glyph", "bytes/row");
        for (const std::vector<std::string>& p : rows) {
            const std::string name = Join(p);
            // substr(1) drops the leading g of the glyph count, so "g300" prints as 300.
            std::printf("%-22s %7s %10s %10.0f %8.3f %8.2f %12.0f %12.0f\n", p[1].c_str(),
                        p[2].substr(1).c_str(), p[3].c_str(), Micros(name),
                        MedianCounter(name, "us_per_glyph"), Counter(name, "Mpx"),
                        Counter(name, "bytes_per_glyph"), Counter(name, "bytes_per_row"));
        }
    }

    // Turns the gathered figures into verdicts. It only prints, so a missed goal has no effect on
    // the exit code. Blur and frame goals come from the separate runs where there is no
    // interleaved measurement, glyph ratios from the races alone.
    void PrintGoals() const {
        std::printf("\nGoals (glyph ratios: the lowest median over the raced workloads, with "
                    "that workload's range over the repetitions)\n");
        RaceGoal("glyph translate: ours >= 1.5x qt", LowestRaceRatio("translate", "qt"), 1.5);
        RaceGoal("glyph translate: ours >= 0.8x floor", LowestRaceRatio("translate", "floor"), 0.8);
        RaceGoal("glyph scale: ours >= 0.6x floor", LowestRaceRatio("scale", "floor"), 0.6);
        RaceGoal("glyph rotscale: ours >= 0.5x floor", LowestRaceRatio("rotscale", "floor"), 0.5);
        RaceGoal("glyph rotscale: ours >= 3x pixman", LowestRaceRatio("rotscale", "pixman"), 3.0);
        RaceGoal("glyph rotscale: ours >= 2x qt", LowestRaceRatio("rotscale", "qt"), 2.0);
        RaceGoal("every glyph workload: ours >= 5x skia", LowestRaceRatio("", "skia"), 5.0);
        // Blur: flat cost, twice the box filter at the wide windows, and
        // close enough to the floor at every window.
        double spread = -1.0;
        for (const char* fade : {"plain", "fade"}) {
            double lo, hi;
            std::string each;
            if (Spread(fade, &lo, &hi, &each)) {
                // Keeps the worse of the two fades, so one line judges both; it stays negative,
                // and the line is left out, when neither was measured.
                spread = std::max(spread, hi / lo - 1.0);
            }
        }
        if (spread >= 0.0) {
            std::printf("  %-52s %8.1f%%  (goal <= 10%%)  %s\n",
                        "blur: per-pixel cost spread, windows 1..101", 100.0 * spread,
                        spread <= 0.10 ? "met" : "MISSED");
        }
        // Start at the value that Goal takes as not measured, so an engine that is absent leaves
        // them there.
        double minCv = 1e30, minFloor = 1e30;
        std::string floorAt;
        for (const BlurWorkloadName& b : BlurNames()) {
            const std::string prefix = "Blur/" + b.name + "/";
            const double ours = Rate(prefix + "ours");
            const double cv = Rate(prefix + "opencv");
            const double floor = Rate(prefix + "floor");
            // The comparison with opencv is limited to windows 51 and 101, while the floor below
            // is compared at all windows.
            if (b.wide && ours > 0.0 && cv > 0.0) {
                minCv = std::min(minCv, ours / cv);
            }
            if (ours > 0.0 && floor > 0.0 && ours / floor < minFloor) {
                minFloor = ours / floor;
                floorAt = b.name;
            }
        }
        Goal("blur w51, w101: ours >= 2x opencv (lowest ratio)", minCv, 2.0);
        // The joined string is a temporary that lives to the end of this statement, so the pointer
        // from c_str() is valid throughout the call.
        Goal(("blur: ours >= 0.3x floor at every window (" + floorAt + ")").c_str(), minFloor, 0.3);
        // Whole frames: each under a millisecond, and little outside the
        // pixel loops.
        double worst = -1.0, worstOutside = -1.0;
        std::string worstName, outsideName;
        for (const auto& entry : figures) {
            const std::vector<std::string> parts = Split(entry.first);
            // Visits the full frames, three per effect. The slowest is judged on a single frame,
            // but the share outside the pixel loops on the sums over an effect's three times, as
            // in PrintFrames. That sum comes out the same on each visit, and the strict comparison
            // keeps the first.
            if (parts.size() == 4 && parts[0] == "Frame" && parts[3] == "full") {
                const double us = Micros(entry.first);
                if (us > worst) {
                    worst = us;
                    worstName = parts[1] + " " + parts[2];
                }
                double full = 0.0, null = 0.0;
                for (const char* t : {"t0.25", "t0.50", "t0.75"}) {
                    const std::string base = "Frame/" + parts[1] + "/" + t + "/";
                    full += std::max(Micros(base + "full"), 0.0);
                    null += std::max(Micros(base + "null"), 0.0);
                }
                if (full > 0.0 && null / full > worstOutside) {
                    worstOutside = null / full;
                    outsideName = parts[1];
                }
            }
        }
        if (worst >= 0.0) {
            std::printf("  %-52s %8.0f us (goal < 1000 us, %s)  %s\n", "whole frames: slowest",
                        worst, worstName.c_str(), worst < 1000.0 ? "met" : "MISSED");
        }
        std::string flattest;
        // Negative when the effect at rest was not measured on the reference destination; the goal
        // is then left out.
        const double scaling = ScalingSpread(&flattest);
        if (scaling >= 0.0) {
            std::printf("  %-52s %8.1f%%  (goal <= 20%%, %s)  %s\n",
                        "scaling: cost per glyph, 30..30000 glyphs", 100.0 * scaling,
                        flattest.c_str(), scaling <= 0.20 ? "met" : "MISSED");
        }
        if (worstOutside >= 0.0) {
            std::printf("  %-52s %8.0f%%  (goal <= 15%%, %s)  %s\n",
                        "whole frames: largest share outside the pixel loops", 100.0 * worstOutside,
                        outsideName.c_str(), worstOutside <= 0.15 ? "met" : "MISSED");
        }
    }

    struct BlurWorkloadName {
        std::string name;
        bool wide; // a window of 51 or 101
    };
    // Window and fade in the form the blur benchmarks carry in their names, such as "w51/fade",
    // ready to be put between "Blur/" and the engine.
    static std::vector<BlurWorkloadName> BlurNames() {
        std::vector<BlurWorkloadName> out;
        for (int w : {1, 3, 15, 51, 101}) {
            for (const char* fade : {"plain", "fade"}) {
                out.push_back(BlurWorkloadName{"w" + std::to_string(w) + "/" + fade, w >= 51});
            }
        }
        return out;
    }

    // The plain form of RaceGoal, for ratios without a range over repetitions; it uses the same
    // 1e29 test for a value that was not set.
    static void Goal(const char* what, double value, double goal) {
        if (value >= 1e29) {
            std::printf("  %-52s %9s  (goal >= %.1fx)  not measured\n", what, "-", goal);
            return;
        }
        std::printf("  %-52s %8.2fx  (goal >= %.1fx)  %s\n", what, value, goal,
                    value >= goal ? "met" : "MISSED");
    }

    bool quiet;
    std::map<std::string, Figures> figures;
    // Family index by name. ReportRuns enters a name here and in figures together, so the two maps
    // hold the same keys.
    std::map<std::string, size_t> order;
};

} // namespace

int main(int argc, char** argv) {
    bool quiet = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        // Our own flag is taken out before the library sees the arguments, because it would be
        // refused as unrecognised further down. The program name in argv[0] stays in front, where
        // Initialize expects it.
        if (std::strcmp(argv[i], "--summary-only") == 0) {
            quiet = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    int n = static_cast<int>(args.size());
    // Removes the flags it knows and lowers n to what is left, so n must be passed on in its
    // updated form.
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) {
        return 1;
    }
    SummaryReporter reporter(quiet);
    // Passing the reporter puts it in place of the library's default console output. The call
    // returns when all selected benchmarks have run, and the summary needs that, since its medians
    // and lowest ratios are taken over complete data.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
