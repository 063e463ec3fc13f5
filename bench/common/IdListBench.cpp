// The id list as the old-to-new id map of a conversion: ids arrive mostly in
// ascending order and are looked up once each. The time per id (items per
// second) should not fall as the map grows.
#include "qarn/L_IdList.h"

#include <benchmark/benchmark.h>

#include <cstdint>

using namespace qarn;

namespace {

// Fills a sorted map with Count ascending ids, each with its new id as object.
void SortedAppends(benchmark::State& state) {
    const auto count = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        TLongIntListCom map;
        map.SetSorted(true);
        for (std::int32_t id = 1; id <= count; ++id)
            map.AddPair(id * 3, id);
        benchmark::DoNotOptimize(map.Count());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Looks every id up in a full map, in a scattered order.
void SortedLookups(benchmark::State& state) {
    const auto count = static_cast<std::int32_t>(state.range(0));
    TLongIntListCom map;
    map.SetSorted(true);
    for (std::int32_t id = 1; id <= count; ++id)
        map.Add(id * 3);
    for (auto _ : state) {
        std::int64_t found = 0;
        for (std::int32_t i = 0; i < count; ++i)
            found += map.IndexOf(static_cast<std::int32_t>((i * 7919LL) % count + 1) * 3);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

BENCHMARK(SortedAppends)->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK(SortedLookups)->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK_MAIN();
