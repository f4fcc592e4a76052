// Our conversions against the same conversions through <chrono>, on the same
// inputs, in one run; prints the ratio for each direction.
#include "tests/common/chrono_oracle.h"
#include "timecalc/secondsclock.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace timecalc;
namespace chr = std::chrono;

namespace {

// One benchmark iteration is a pass over this many inputs, so the item counts below multiply by it
// and TRatioReporter divides by it. A benchmark looping over another number of inputs would get a
// wrong time per conversion.
constexpr std::size_t InputCount = 4096;

// The two lists run in parallel: dateTimes[i] is the decoded form of seconds[i]. Both directions
// therefore work on the same instants, and the encoders are given date-times that came from a
// 32-bit value.
struct TInputs {
    std::vector<TimeSeconds> seconds;
    std::vector<TLocalDateTime> dateTimes;
    TInputs() {
        // The fixed seed gives repeated runs of one build the same inputs, spread over the full
        // 32-bit range, negative values included.
        std::mt19937 random(42);
        std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
        for (std::size_t i = 0; i < InputCount; ++i) {
            const TimeSeconds s = any(random);
            seconds.push_back(s);
            dateTimes.push_back(SecondsToDateTime(s));
        }
    }
};
const TInputs Inputs;

// <chrono>'s way, written as a client of the standard library would.
TimeSeconds ChronoEncode(const TLocalDateTime& t) {
    const chr::sys_days day{chr::year{t.Year} / chr::month(static_cast<unsigned>(t.Month)) /
                            chr::day(static_cast<unsigned>(t.Day))};
    // Whole days since the epoch plus the time of day: 2060-01-02 00:00:01 gives one day and one
    // second, 86401. The sum is formed in <chrono>'s wider type and narrowed only at the return.
    const chr::seconds s = (day - oracle::Epoch2060) + chr::hours{t.Hour} + chr::minutes{t.Minute} +
                           chr::seconds{t.Second};
    return static_cast<TimeSeconds>(s.count());
}

TLocalDateTime ChronoDecode(TimeSeconds seconds) {
    const chr::sys_seconds t = oracle::Epoch2060 + chr::seconds{seconds};
    // Rounding down to midnight leaves t - day between 0 and 86399 seconds, a time of day that
    // hh_mm_ss can split. For -1, t is the last second of 2059: day becomes 2059-12-31 and the
    // remainder 86399, which is 23:59:59.
    const chr::sys_days day = chr::floor<chr::days>(t);
    const chr::year_month_day ymd{day};
    const chr::hh_mm_ss hms{t - day};
    return {static_cast<int32_t>(ymd.year()),
            static_cast<int32_t>(unsigned(ymd.month())),
            static_cast<int32_t>(unsigned(ymd.day())),
            static_cast<int32_t>(hms.hours().count()),
            static_cast<int32_t>(hms.minutes().count()),
            static_cast<int32_t>(hms.seconds().count()),
            0};
}

void BM_PartsToSeconds(benchmark::State& state) {
    for (auto _ : state)
        for (const TLocalDateTime& t : Inputs.dateTimes)
            benchmark::DoNotOptimize(
                PartsToSeconds(t.Month, t.Day, t.Year, t.Hour, t.Minute, t.Second));
    state.SetItemsProcessed(state.iterations() * InputCount);
}

// Passes the whole struct where BM_PartsToSeconds passes six numbers; main sets both against
// BM_ChronoToSeconds.
void BM_DateTimeToSeconds(benchmark::State& state) {
    for (auto _ : state)
        for (const TLocalDateTime& t : Inputs.dateTimes)
            benchmark::DoNotOptimize(DateTimeToSeconds(t));
    state.SetItemsProcessed(state.iterations() * InputCount);
}

void BM_ChronoToSeconds(benchmark::State& state) {
    for (auto _ : state)
        for (const TLocalDateTime& t : Inputs.dateTimes)
            benchmark::DoNotOptimize(ChronoEncode(t));
    state.SetItemsProcessed(state.iterations() * InputCount);
}

void BM_SecondsToParts(benchmark::State& state) {
    for (auto _ : state)
        for (TimeSeconds s : Inputs.seconds) {
            int32_t month, day, year, hour, minute, second;
            // The results come back as month, day, year, all int32_t, so a swapped pair would
            // still compile. Each one goes to DoNotOptimize separately, because a field nobody
            // reads could be dropped from an inlined conversion and flatter its time.
            SecondsToParts(s, month, day, year, hour, minute, second);
            benchmark::DoNotOptimize(month);
            benchmark::DoNotOptimize(day);
            benchmark::DoNotOptimize(year);
            benchmark::DoNotOptimize(hour);
            benchmark::DoNotOptimize(minute);
            benchmark::DoNotOptimize(second);
        }
    state.SetItemsProcessed(state.iterations() * InputCount);
}

void BM_ChronoFromSeconds(benchmark::State& state) {
    for (auto _ : state)
        for (TimeSeconds s : Inputs.seconds) {
            // Keeps the same six fields alive as BM_SecondsToParts, so that neither side is spared
            // work the other does.
            const TLocalDateTime t = ChronoDecode(s);
            benchmark::DoNotOptimize(t.Month);
            benchmark::DoNotOptimize(t.Day);
            benchmark::DoNotOptimize(t.Year);
            benchmark::DoNotOptimize(t.Hour);
            benchmark::DoNotOptimize(t.Minute);
            benchmark::DoNotOptimize(t.Second);
        }
    state.SetItemsProcessed(state.iterations() * InputCount);
}

// The function names registered here are the keys main looks up in the reporter's map. Rename one
// and its string in main has to follow, or its ratio line disappears.
BENCHMARK(BM_PartsToSeconds);
BENCHMARK(BM_DateTimeToSeconds);
BENCHMARK(BM_ChronoToSeconds);
BENCHMARK(BM_SecondsToParts);
BENCHMARK(BM_ChronoFromSeconds);

// Keeps the time per conversion of each benchmark for the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> nanoseconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // Plain runs count when there are no repetitions; with them the median is taken, and a
        // later entry replaces an earlier one of the same name. An iteration of 8192 ns is stored
        // as 2.00 ns per conversion.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                nanoseconds[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / static_cast<double>(InputCount);
    }
};

} // namespace

int main(int argc, char** argv) {
    // Repetitions in random order, so that a slow spell of the machine falls on ours
    // and <chrono>'s alike; the ratios are of the medians.
    std::vector<char*> arguments(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=12";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    // Any argument from the caller turns all three defaults off. The vector holds pointers into
    // the strings, so they must outlive the parsing.
    if (argc == 1)
        arguments.insert(arguments.end(),
                         {repetitions.data(), interleave.data(), aggregates.data()});
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& ns = reporter.nanoseconds;
    auto ratio = [&](const char* ours, const char* theirs) {
        // A benchmark left out by a filter has no entry, and its ratio is skipped rather than
        // looked up with at(), which would throw.
        if (!ns.count(ours) || !ns.count(theirs)) return;
        std::printf("%-22s %6.2f ns   %-22s %6.2f ns   ratio %.2f\n", ours, ns.at(ours), theirs,
                    ns.at(theirs), ns.at(ours) / ns.at(theirs));
    };
    std::printf("\nPer conversion (goal: ratio <= 1.20)\n");
    ratio("BM_PartsToSeconds", "BM_ChronoToSeconds");
    ratio("BM_DateTimeToSeconds", "BM_ChronoToSeconds");
    ratio("BM_SecondsToParts", "BM_ChronoFromSeconds");
    benchmark::Shutdown();
}
