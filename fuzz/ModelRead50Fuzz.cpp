// A 5.0 model whose rows the input decides, written straight into a fresh
// project's tables: every row of the element, model, geometry, node,
// attribute, attribute-block and link tables, with any ids, in any order,
// repeated or missing, and node counts that do not match the nodes. The
// model is read by the walk of its tables in key order and by the topology
// iteration with a look-up per row; the two must answer the same.
//
// The input is a list of four-byte rows: the first byte says which table
// (low three bits) and which model (the next two), the other three are
// small signed values (keys, counts, ids) of that row. A row of whole
// elements whose top three bits are not all 0 writes, once per input, a run
// of up to 420 elements: more than the walk reads ahead at a time. A last
// byte left over after the rows sets how many nodes the walk holds ahead (1
// to 12, so that the bound falls inside geometries or below them).
#include "FuzzSupport.h"
#include "ModelTables50.h"
#include "contracts/db50/GenInfo.h"
#include "db50/Elm_Pdx.h"
#include "db50/Map_Pdx.h"
#include "plat/DeferredSync.h"
#include "plat/Exceptions.h"
#include <qarn/L_Identity.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace db50;
using namespace db50::testing;

namespace {

// Enough rows for every kind of clash, few enough for a run of a few ms.
constexpr std::size_t kMaxRows = 48;

// A small signed value, so that ids of different rows meet often.
int Small(std::uint8_t byte) {
    return static_cast<std::int8_t>(byte) % 16;
}

// A project with two models, its element tables open on the first.
struct TProject {
    TFolderDatabase Database;
    TMapTable Maps{&Database};
    TElmTable Elements{&Database};
    std::int32_t Models[3] = {0, 0, 0}; // the model read, another one, and none

    explicit TProject(const std::filesystem::path& folder) : Database(folder) {
        Maps.CreateTable();
        Maps.OpenTable();
        Models[0] = AddModel();
        Models[1] = AddModel();
        Models[2] = Models[1] + 1;
        Elements.CreateTable();
        Elements.OpenTable();
        Elements.MapTable = &Maps;
        if (!Elements.OpenMap(Models[0], 0))
            std::abort();
    }

    std::int32_t AddModel() {
        TMapInfo info;
        info.MAPTYPE = 2;
        info.METHODID = 1282;
        return Maps.AddMap(&info);
    }
};

void WriteRow(TRawTables& raw, std::int32_t mapId, std::uint8_t kind, int a, int b, int c) {
    switch (kind) {
    case 0: {
        // Long names from empty to the field's 45 characters, kept in the
        // string itself or beside it.
        const std::string longName(static_cast<std::size_t>(b & 15) * 3,
                                   static_cast<char>('a' + (c & 15)));
        raw.AddElement(a, &longName);
        break;
    }
    case 1:
        raw.AddRow(mapId, a, b, c % 2 != 0 ? kRoadType : kPointSourceType, c / 4, c % 4);
        break;
    case 2:
        raw.AddGeometry(a, b % 8, 0);
        break;
    case 3:
        raw.AddNodes(a, b & 7, c & 7);
        break;
    case 4:
        raw.AddAttributes(mapId, a, b);
        break;
    case 5:
        raw.AddBlock(a);
        break;
    case 6:
        raw.AddLink(mapId, a, b % 5, c);
        break;
    default: // a whole element, so that full models are near at hand
        raw.AddElement(a);
        raw.AddRow(mapId, a, b);
        raw.AddGeometry(b, c & 3, c & 3);
        raw.AddAttributes(mapId, a, c);
        raw.AddBlock(c);
        break;
    }
}

// count whole elements from id first on, every step-th id, their geometry
// ids rising or falling with them, records shared by every fourth and fifth.
// A geometry's nodes are as many as it names, one fewer in every ninth, two
// more in every seventh; every fiftieth names 30 more, so that the runs of
// nodes a walk reads end inside and at the edges of a scan's batches.
void WriteRun(TRawTables& raw, std::int32_t mapId, int first, int step, int count, int shape) {
    for (int i = 0; i < count; ++i) {
        const std::int32_t id = first + i * step;
        const std::int32_t geoId = (shape & 4) != 0 ? 5000 - id / 4 : 100 + id / 4;
        try {
            raw.AddElement(id);
            raw.AddRow(mapId, id, geoId);
            const int named = (shape & 3) + (i % 50 == 7 ? 30 : 0);
            if (!raw.Geo.FindKey({geoId}))
                raw.AddGeometry(geoId, named, named - (i % 9 == 0 ? 1 : 0) + (i % 7 == 3 ? 2 : 0));
            raw.AddAttributes(mapId, id, 700 + id / 5);
            if (!raw.Attribs.FindKey({700 + id / 5}))
                raw.AddBlock(700 + id / 5);
        } catch (const plat::Exception&) {
            for (pdx::TTable* table : raw.All())
                table->Cancel();
        }
    }
}

// A row whose key is already there is refused; the table drops it.
void WriteRows(TRawTables& raw, const TProject& project, const std::uint8_t* data,
               std::size_t size) {
    bool runWritten = false;
    for (std::size_t at = 0; at + 4 <= size && at / 4 < kMaxRows; at += 4) {
        const std::int32_t mapId = project.Models[(data[at] >> 3) % 3];
        if ((data[at] & 7) == 7 && (data[at] >> 5) != 0 && !runWritten) {
            runWritten = true;
            WriteRun(raw, mapId, 20 + Small(data[at + 1]), 1 + (data[at + 2] & 3),
                     60 * (data[at] >> 5), data[at + 3] & 7);
            continue;
        }
        try {
            WriteRow(raw, mapId, data[at] & 7, Small(data[at + 1]), Small(data[at + 2]),
                     Small(data[at + 3]));
        } catch (const plat::Exception&) {
            for (pdx::TTable* table : raw.All())
                table->Cancel();
        }
    }
}

template <class TRead> std::vector<std::string> ReadOrRaise(TRead read) {
    try {
        return read();
    } catch (const plat::Exception& error) {
        return {std::string("raises ") + error.what()};
    }
}

void Print(const char* title, const std::vector<std::string>& read) {
    std::fprintf(stderr, "%s:\n", title);
    for (const std::string& line : read)
        std::fprintf(stderr, "  %s\n", line.c_str());
}

// One project per process, in a folder that is thrown away: its files are
// never synced, and every input starts from empty element tables.
struct TFixture {
    plat::TDeferredSyncScope Unsynced;
    std::unique_ptr<TProject> Project;
    std::unique_ptr<TRawTables> Raw;
    std::size_t DefaultReadAheadNodes = 0;

    TFixture() {
        qarn::SetProductIdentity("V5.05");
        const std::filesystem::path& folder = fuzzsupport::EmptyFolder();
        plat::DeferSyncIn(folder);
        Project = std::make_unique<TProject>(folder);
        Raw = std::make_unique<TRawTables>(folder);
        DefaultReadAheadNodes = Project->Elements.ReadAheadNodes;
    }
    ~TFixture() {
        Raw.reset();
        Project.reset();
    }
    void Empty() {
        for (pdx::TTable* table : Raw->All())
            table->EmptyTable();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TFixture fixture;
    fixture.Empty();
    TProject& project = *fixture.Project;
    WriteRows(*fixture.Raw, project, data, size);
    project.Elements.ReadAheadNodes =
        size % 4 != 0 ? 1 + data[size - 1] % 12 : fixture.DefaultReadAheadNodes;
    const std::int32_t model = project.Models[0];
    const std::vector<std::string> byKey =
        ReadOrRaise([&] { return ReadByKey(project.Elements, model); });
    const std::vector<std::string> byWalk =
        ReadOrRaise([&] { return ReadByWalk(project.Elements, model); });
    if (byKey != byWalk) {
        Print("by key", byKey);
        Print("by walk", byWalk);
        std::abort();
    }
    return 0;
}
