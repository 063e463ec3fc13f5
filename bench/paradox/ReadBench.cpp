// Reading a table of one million records of mixed types: our reader against
// pxlib on the same file. The table is written once (by pxlib) into $TMPDIR.
#include <pdx/DataFile.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <vector>

#ifdef ZT_HAVE_PXLIB
extern "C" {
#include <paradox.h>
}

namespace {

constexpr int kRecords = 1000000;

const std::filesystem::path& BenchTable() {
    static const std::filesystem::path file = [] {
        auto path = std::filesystem::temp_directory_path() / "pdx_bench_million.db";
        if (std::filesystem::exists(path))
            std::filesystem::remove(path);
        pxdoc_t* doc = PX_new();
        auto* f = static_cast<pxfield_t*>(doc->malloc(doc, 6 * sizeof(pxfield_t), "fields"));
        f[0] = {PX_strdup(doc, "Name"), pxfAlpha, 24, 0};
        f[1] = {PX_strdup(doc, "Id"), pxfLong, 4, 0};
        f[2] = {PX_strdup(doc, "Level"), pxfNumber, 8, 0};
        f[3] = {PX_strdup(doc, "Kind"), pxfShort, 2, 0};
        f[4] = {PX_strdup(doc, "Day"), pxfDate, 4, 0};
        f[5] = {PX_strdup(doc, "Flag"), pxfLogical, 1, 0};
        PX_create_file(doc, f, 6, path.c_str(), pxfFileTypNonIndexDB);
        std::vector<char> rec(43);
        for (int i = 0; i < kRecords; ++i) {
            std::string name = "Element " + std::to_string(i);
            PX_put_data_alpha(doc, rec.data(), 24, name.data());
            PX_put_data_long(doc, rec.data() + 24, 4, i);
            PX_put_data_double(doc, rec.data() + 28, 8, i * 0.5);
            PX_put_data_short(doc, rec.data() + 36, 2, static_cast<short>(i % 100));
            PX_put_data_long(doc, rec.data() + 38, 4, 730000 + i % 1000);
            PX_put_data_byte(doc, rec.data() + 42, 1, static_cast<char>(i % 2));
            PX_put_record(doc, rec.data());
        }
        PX_close(doc);
        PX_delete(doc);
        return path;
    }();
    return file;
}

void BM_ReadOurs(benchmark::State& state) {
    const auto& file = BenchTable();
    for (auto _ : state) {
        pdx::TTableReader reader(file);
        double sum = 0;
        std::size_t chars = 0;
        for (reader.First(); !reader.Eof(); reader.Next()) {
            chars += reader.GetString(0).size();
            sum += reader.GetInteger(1) + reader.GetFloat(2) + reader.GetInteger(3) +
                   reader.GetDateTime(4) + reader.GetBoolean(5);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ReadOurs)->Unit(benchmark::kMillisecond);

void BM_ReadPxlib(benchmark::State& state) {
    const auto& file = BenchTable();
    for (auto _ : state) {
        pxdoc_t* doc = PX_new();
        PX_open_file(doc, file.c_str());
        std::vector<char> rec(43);
        double sum = 0;
        std::size_t chars = 0;
        int n = PX_get_num_records(doc);
        for (int i = 0; i < n; ++i) {
            PX_get_record(doc, i, rec.data());
            char* name = nullptr;
            long l = 0, day = 0;
            double d = 0;
            short s = 0;
            char b = 0;
            if (PX_get_data_alpha(doc, rec.data(), 24, &name) > 0) {
                chars += std::strlen(name);
                doc->free(doc, name);
            }
            PX_get_data_long(doc, rec.data() + 24, 4, &l);
            PX_get_data_double(doc, rec.data() + 28, 8, &d);
            PX_get_data_short(doc, rec.data() + 36, 2, &s);
            PX_get_data_long(doc, rec.data() + 38, 4, &day);
            PX_get_data_byte(doc, rec.data() + 42, 1, &b);
            sum += l + d + s + day + b;
        }
        PX_close(doc);
        PX_delete(doc);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ReadPxlib)->Unit(benchmark::kMillisecond);

} // namespace
#endif

BENCHMARK_MAIN();
