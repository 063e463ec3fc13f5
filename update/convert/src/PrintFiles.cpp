#include <chrono>
#include <cstdio>
#include <ctime>
#include <morvane/PrintFiles.h>
#include <plat/Files.h>
#include <system_error>

namespace morvane {

namespace {

struct TFileDay {
    int Year = 0;
    int Month = 0;
    int Day = 0;
};

TFileDay LocalDay(std::filesystem::file_time_type Time) {
    const auto System = std::chrono::file_clock::to_sys(Time);
    const std::time_t Seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(System));
    std::tm Local{};
    localtime_r(&Seconds, &Local);
    return {Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday};
}

// Whether a file of that name is there, in any letter case, as Windows sees it.
bool NameTaken(const std::filesystem::path& FileName) {
    return plat::ResolveExisting(FileName).has_value();
}

bool CopyPrintFile(const std::filesystem::path& Source, const std::filesystem::path& Target) {
    std::error_code Error;
    return std::filesystem::copy_file(Source, Target, std::filesystem::copy_options::none, Error);
}

} // namespace

std::string PrintFileMask(std::int32_t OldMapId) {
    char Name[16];
    std::snprintf(Name, sizeof Name, "%08X.p??", static_cast<std::uint32_t>(OldMapId));
    return Name;
}

std::filesystem::path NextPrintFileName(const std::filesystem::path& Folder, int Year, int Month,
                                        int Day) {
    const std::string Prefix =
        std::to_string(Year) + "-" + std::to_string(Month) + "-" + std::to_string(Day) + "-#";
    for (int N = 1;; ++N) {
        std::filesystem::path Name = Folder / (Prefix + std::to_string(N) + ".prn");
        if (!NameTaken(Name))
            return Name;
    }
}

std::vector<std::string> CopyResultPrintFiles(const std::filesystem::path& OldFolder,
                                              std::int32_t OldMapId,
                                              const std::filesystem::path& NewFolder) {
    std::vector<std::string> Failed;
    for (const plat::TFileEntry& Entry : plat::ListFolder(OldFolder, PrintFileMask(OldMapId))) {
        if (Entry.Directory)
            continue;
        const TFileDay Day = LocalDay(Entry.ModifyTime);
        const std::filesystem::path Target =
            NextPrintFileName(NewFolder, Day.Year, Day.Month, Day.Day);
        if (!CopyPrintFile(OldFolder / Entry.Name, Target))
            Failed.push_back(Entry.Name);
    }
    return Failed;
}

} // namespace morvane
