// The product's read path on every real table of the shared samples (the
// corpus and the two sample tables): a TTable opened, walked from its first
// record to its last with every field that is no blob read by its type, and
// closed; beside pxlib opening the same table, reading every record and
// decoding the same fields. Each open reads a fresh copy of the table's
// files in a folder of its own, so that no store kept from an earlier open
// answers it. The copies for our side are folders as a user's project folder
// stands after its first use: the engine's lock file lies there, empty, as
// every open that may write leaves it (it is never removed), so an open
// finds it rather than creating it; with --fresh-folders they hold the
// table's files alone, as a folder no open has seen. pxlib's copies hold
// the table's files alone either way. Prints per table and in total how many
// times faster ours is (pxlib's time over ours; the goal is 2 at least on
// every table).
// With "ours", "pxlib" or "least" only that side runs, once per table (or on the
// table whose path ends in TABLE, once on each of COPIES copies, 1 unless
// given, as the timed runs read them): for instruction counts (callgrind)
// and system-call counts (strace -c) of one open, or of many in a row.
//
// Beside both runs the least reader: the data file opened, its size taken
// (fstat), the whole file read by one pread and the file closed, nothing
// decoded; the least any reader of the table can do. Printed per table:
// ours over the least (the goal is 2 at most on tables of 4 KB or less)
// and pxlib over ours.
//   bench_paradox [--fresh-folders] [ours|pxlib|least [TABLE [COPIES]]]
#include <pdx/Errors.h>
#include <pdx/Table.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifdef ZT_HAVE_PXLIB
extern "C" {
#include <paradox.h>
}
#endif

namespace fs = std::filesystem;

namespace {

// Where the values read go, so that the reads are kept.
volatile double Sink = 0;

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<fs::path> SampleTables() {
    std::vector<fs::path> tables;
    const fs::path samples(ZT_SAMPLES_DIR);
    for (const char* folder : {"paradox-corpus", "paradox"}) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(samples / folder, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->is_regular_file() && Lower(it->path().extension().string()) == ".db")
                tables.push_back(it->path());
    }
    std::sort(tables.begin(), tables.end());
    return tables;
}

// Whether our copies are made without the engine's lock file.
bool FreshFolders = false;

// Copies of one table's files, each in a folder of its own under root; used
// tells to put the engine's lock file beside them (see above).
class TCopies {
public:
    TCopies(const fs::path& table, const fs::path& root, int count, bool used = false)
        : root_(root) {
        fs::remove_all(root_);
        const std::string stem = Lower(table.stem().string());
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(table.parent_path()))
            if (entry.is_regular_file() && Lower(entry.path().stem().string()) == stem)
                files.push_back(entry.path());
        for (int i = 0; i < count; ++i) {
            const fs::path folder = root_ / std::to_string(i);
            fs::create_directories(folder);
            for (const fs::path& file : files)
                fs::copy_file(file, folder / file.filename());
            if (used)
                std::ofstream(folder / pdx::kEngineLockFile);
            folders_.push_back(folder);
        }
    }
    ~TCopies() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const std::vector<fs::path>& Folders() const { return folders_; }

private:
    fs::path root_;
    std::vector<fs::path> folders_;
};

// Opens, walks and closes the table; answers the records read.
long ReadOurs(const fs::path& folder, const std::string& name) {
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.Open();
    std::vector<pdx::TField> fields;
    for (int i = 0; i < table.FieldCount(); ++i)
        if (!pdx::IsBlobType(table.Fields(i).DataType()))
            fields.push_back(table.Fields(i));
    long records = 0;
    double sum = 0;
    std::size_t chars = 0;
    for (table.First(); !table.Eof(); table.Next(), ++records)
        for (const pdx::TField& field : fields) {
            switch (field.DataType()) {
            case pdx::TFieldType::Alpha:
            case pdx::TFieldType::Bytes:
                chars += field.AsString().size();
                break;
            case pdx::TFieldType::Number:
            case pdx::TFieldType::Money:
            case pdx::TFieldType::Timestamp:
            case pdx::TFieldType::BCD:
                sum += field.AsFloat();
                break;
            default:
                sum += field.AsInteger();
            }
        }
    table.Close();
    Sink = sum + static_cast<double>(chars);
    return records;
}

#ifdef ZT_HAVE_PXLIB
// Opens the table's data file with pxlib (never its blob file, which pxlib
// cannot read), reads every record and decodes the same fields.
long ReadPxlib(const fs::path& file) {
    pxdoc_t* doc = PX_new();
    if (PX_open_file(doc, file.c_str()) != 0) {
        PX_delete(doc);
        return -1;
    }
    const int count = PX_get_num_fields(doc);
    pxfield_t* fields = PX_get_fields(doc);
    std::vector<char> record(static_cast<std::size_t>(PX_get_recordsize(doc)));
    double sum = 0;
    std::size_t chars = 0;
    const int records = PX_get_num_records(doc);
    for (int r = 0; r < records; ++r) {
        if (!PX_get_record(doc, r, record.data()))
            break;
        char* at = record.data();
        for (int f = 0; f < count; at += fields[f].px_flen, ++f) {
            char* text = nullptr;
            long number = 0;
            short small = 0;
            double real = 0;
            char byte = 0;
            const int length = fields[f].px_flen;
            switch (fields[f].px_ftype) {
            case pxfAlpha:
                if (PX_get_data_alpha(doc, at, length, &text) > 0) {
                    chars += std::strlen(text);
                    doc->free(doc, text);
                }
                break;
            case pxfBytes:
                if (PX_get_data_bytes(doc, at, length, &text) > 0) {
                    chars += static_cast<std::size_t>(length);
                    doc->free(doc, text);
                }
                break;
            case pxfBCD:
                if (PX_get_data_bcd(doc, reinterpret_cast<unsigned char*>(at), fields[f].px_fdc,
                                    &text) > 0) {
                    sum += std::strtod(text, nullptr);
                    doc->free(doc, text);
                }
                break;
            case pxfNumber:
            case pxfCurrency:
            case pxfTimestamp:
                PX_get_data_double(doc, at, length, &real);
                sum += real;
                break;
            case pxfShort:
                PX_get_data_short(doc, at, length, &small);
                sum += small;
                break;
            case pxfLogical:
                PX_get_data_byte(doc, at, length, &byte);
                sum += byte;
                break;
            case pxfDate:
            case pxfLong:
            case pxfTime:
            case pxfAutoInc:
                PX_get_data_long(doc, at, length, &number);
                sum += static_cast<double>(number);
                break;
            default: // blobs
                break;
            }
        }
    }
    PX_close(doc);
    PX_delete(doc);
    Sink = sum + static_cast<double>(chars);
    return records;
}
#else
long ReadPxlib(const fs::path&) {
    return -1;
}
#endif

// The least reader: opens the data file, takes its size, reads it whole by
// one pread into a buffer kept between reads, closes it; answers the bytes
// read.
long ReadLeast(const fs::path& file) {
    static std::vector<char> buffer;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    long read = -1;
    if (::fstat(fd, &st) == 0) {
        if (buffer.size() < static_cast<std::size_t>(st.st_size))
            buffer.resize(static_cast<std::size_t>(st.st_size));
        read = ::pread(fd, buffer.data(), static_cast<std::size_t>(st.st_size), 0);
    }
    ::close(fd);
    Sink = read > 0 ? buffer[0] : 0;
    return read;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The median time of one read of each copy.
template <class TRead> double MedianSeconds(const std::vector<fs::path>& folders, TRead read) {
    std::vector<double> times;
    for (const fs::path& folder : folders) {
        const auto start = std::chrono::steady_clock::now();
        read(folder);
        times.push_back(Seconds(start));
    }
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2),
                     times.end());
    return times[times.size() / 2];
}

// Each side once per table (count times on as many copies), for a profiler
// or a count of system calls.
int RunOneSide(const std::string& side, const std::string& only, int count,
               const fs::path& scratch) {
    for (const fs::path& table : SampleTables()) {
        if (!only.empty() && !table.string().ends_with(only))
            continue;
        const TCopies copies(table, scratch, count, side == "ours" && !FreshFolders);
        for (const fs::path& folder : copies.Folders()) {
            try {
                if (side == "ours")
                    ReadOurs(folder, table.stem().string());
                else if (side == "least")
                    ReadLeast(folder / table.filename());
                else
                    ReadPxlib(folder / table.filename());
            } catch (const pdx::EDBEngineError&) {
                // A table the engine refuses is answered with its error.
            }
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const fs::path scratch = fs::temp_directory_path() / "zt-bench-paradox-read";
    if (argc > 1 && std::strcmp(argv[1], "--fresh-folders") == 0) {
        FreshFolders = true;
        --argc;
        ++argv;
    }
    if (argc > 1)
        return RunOneSide(argv[1], argc > 2 ? argv[2] : "",
                          argc > 3 ? std::max(1, std::atoi(argv[3])) : 1, scratch);
    const fs::path samples(ZT_SAMPLES_DIR);
    std::printf("our copies: %s\n", FreshFolders ? "fresh folders (no lock file)"
                                                 : "used folders (the lock file present)");
    std::printf("%-72s %7s %9s %9s %9s %9s %9s %9s\n", "table", "records", "bytes", "ours us",
                "pxlib us", "least us", "ours/lst", "pxl/ours");
    double oursTotal = 0, pxlibTotal = 0, leastTotal = 0, lowest = 1e9;
    int tables = 0, belowGoal = 0, skipped = 0;
    // The two goals: tables of 4 KB or less read within twice the least
    // reader's time; tables of a row or more read in half pxlib's time.
    int small = 0, smallWithin = 0, withRows = 0, withRowsFaster = 0;
    for (const fs::path& table : SampleTables()) {
        const std::string name = table.lexically_relative(samples).string();
        const auto bytes = fs::file_size(table);
        // About 40 reads of a small table, fewer of a large one.
        const int count =
            static_cast<int>(std::clamp<std::uintmax_t>(40000000 / (bytes + 1), 5, 41));
        double ours = 0, pxlib = 0, least = 0;
        long records = 0;
        try {
            const TCopies warm(table, scratch, 2, !FreshFolders);
            records = ReadOurs(warm.Folders()[0], table.stem().string());
            if (ReadPxlib(warm.Folders()[1] / table.filename()) < 0) {
                std::printf("%-72s pxlib does not read it\n", name.c_str());
                ++skipped;
                continue;
            }
            const TCopies forOurs(table, scratch / "ours", count, !FreshFolders);
            ours = MedianSeconds(forOurs.Folders(), [&](const fs::path& folder) {
                ReadOurs(folder, table.stem().string());
            });
            const TCopies forPxlib(table, scratch / "pxlib", count);
            pxlib = MedianSeconds(forPxlib.Folders(), [&](const fs::path& folder) {
                ReadPxlib(folder / table.filename());
            });
            const TCopies forLeast(table, scratch / "least", count);
            least = MedianSeconds(forLeast.Folders(), [&](const fs::path& folder) {
                ReadLeast(folder / table.filename());
            });
        } catch (const pdx::EDBEngineError& error) {
            std::printf("%-72s refused: %s\n", name.c_str(), error.what());
            ++skipped;
            continue;
        }
        const double ratio = pxlib / ours;
        const double overLeast = ours / least;
        std::printf("%-72s %7ld %9ju %9.1f %9.1f %9.1f %9.2f %9.2f\n", name.c_str(), records, bytes,
                    ours * 1e6, pxlib * 1e6, least * 1e6, overLeast, ratio);
        oursTotal += ours;
        pxlibTotal += pxlib;
        leastTotal += least;
        lowest = std::min(lowest, ratio);
        ++tables;
        belowGoal += ratio < 2 ? 1 : 0;
        if (bytes <= 4096) {
            ++small;
            smallWithin += overLeast <= 2 ? 1 : 0;
        }
        if (records >= 1) {
            ++withRows;
            withRowsFaster += ratio >= 2 ? 1 : 0;
        }
    }
    std::printf("total: %d tables (%d skipped), ours %.1f us, pxlib %.1f us, least %.1f us, ratio "
                "%.2f; lowest %.2f; %d below 2\n",
                tables, skipped, oursTotal * 1e6, pxlibTotal * 1e6, leastTotal * 1e6,
                pxlibTotal / oursTotal, lowest, belowGoal);
    std::printf("goals: %d of %d tables of 4 KB or less within 2x the least reader; %d of %d "
                "tables with a row or more at least 2x pxlib\n",
                smallWithin, small, withRowsFaster, withRows);
    return 0;
}
