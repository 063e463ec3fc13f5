#include <morvane/PrintFiles.h>
#include <plat/Files.h>
#include <plat/SystemError.h>
#include <qarn/ModelFolder.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace morvane {

namespace {

struct TFileDay {
    int Year = 0;
    int Month = 0;
    int Day = 0;
};

TFileDay LocalDay(std::filesystem::file_time_type time) {
    const auto system = std::chrono::file_clock::to_sys(time);
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(system));
    std::tm local{};
    localtime_r(&seconds, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// Whether a file of that name is there, in any letter case, as Windows sees it.
bool NameTaken(const std::filesystem::path& fileName) {
    return plat::ResolveExisting(fileName).has_value();
}

} // namespace

std::filesystem::path NextPrintFileName(const std::filesystem::path& folder, int year, int month,
                                        int day) {
    const std::string prefix =
        std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day) + "-#";
    for (int n = 1;; ++n) {
        std::filesystem::path name = folder / (prefix + std::to_string(n) + ".prn");
        if (!NameTaken(name))
            return name;
    }
}

std::vector<TFailedPrintFile> CopyResultPrintFiles(const std::filesystem::path& oldFolder,
                                                   std::int32_t oldMapId,
                                                   const std::filesystem::path& newFolder) {
    std::vector<TFailedPrintFile> failed;
    for (const plat::TFileEntry& entry :
         plat::ListFolder(oldFolder, qarn::PrintFileMask(oldMapId))) {
        if (entry.Directory)
            continue;
        const TFileDay day = LocalDay(entry.ModifyTime);
        const std::filesystem::path target =
            NextPrintFileName(newFolder, day.Year, day.Month, day.Day);
        if (!plat::CopyToNewFile(oldFolder / entry.Name, target))
            failed.push_back({entry.Name, plat::SystemErrorText(errno)});
    }
    return failed;
}

} // namespace morvane
