#include "qarn/F_InfoDb.h"

#include "plat/Text.h"
#include "qarn/L_FileUtils.h"
#include "qarn/L_Input.h"
#include "qarn/L_dbsele.h"

namespace qarn {

namespace {

constexpr std::int64_t kMegabyte = 1048576;
constexpr std::int64_t kGigabyte = 1073741824;

} // namespace

std::string ProjectSizeText(std::int64_t bytes) {
    const auto size = static_cast<double>(bytes);
    if (bytes > kGigabyte)
        return plat::Format("%.2n GB (%.0n bytes)", {size / kGigabyte, size});
    if (bytes > kMegabyte)
        return plat::Format("%.2n MB (%.0n bytes)", {size / kMegabyte, size});
    return plat::Format("%.2n kB (%.0n bytes)", {size / 1024, size});
}

std::string ShortenLocation(const std::string& path,
                            const std::function<bool(const std::string&)>& fits,
                            std::size_t headLength) {
    if (path.size() <= headLength || fits(path))
        return path;
    const std::string head = path.substr(0, headLength) + "...";
    std::size_t tail = 0;
    while (tail < path.size() - headLength && fits(head + path.substr(path.size() - (tail + 1))))
        ++tail;
    return head + path.substr(path.size() - tail);
}

void TF_DBInfoModel::ShowItem(const TFolderItem& item,
                              const std::function<bool(const std::string&)>& fits) {
    Description = item.Description;
    VersionLabel = item.VersionLabel;
    ShowsVersion = item.Rules().InfoShowsVersion;
    LocationHead = item.Rules().LocationHead;
    LocationHint = item.Path.string();
    Location = ShortenLocation(LocationHint, fits, LocationHead);
    bool readOnlySeen = false;
    Size = ProjectSizeText(GetFolderSize(item.Path, readOnlySeen));
    Compressed = item.Compressed ? "Yes" : "No";
    CreatedBy = item.CreatedBy;
    Created = item.Created;
}

void TF_DBInfoModel::ChangeDescription() {
    if (!editable_)
        return;
    std::string answer = Description;
    if (!ShowInputDialog("Edit project description", "", "Enter new description", "", "", false, 0,
                         answer, kProjectDescriptionLength))
        return;
    // The identity table holds Windows-1252, where a character without a
    // byte of its own is stored as '?': the dialog shows what will be stored.
    answer = plat::Cp1252ToUtf8(plat::Utf8ToCp1252(answer));
    if (answer != Description)
        changed_ = true;
    Description = answer;
}

} // namespace qarn
