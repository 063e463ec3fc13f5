#include "qarn/L_ProjectArchive.h"

#include <plat/Files.h>
#include <plat/ui/MessagePresenter.h>

#include <system_error>
#include <utility>

namespace qarn {

namespace fs = std::filesystem;

fs::path ArchiveFile(const fs::path& folder) {
    return folder / "DBID.ZAN";
}

fs::path WorkingArchiveFile(const fs::path& folder) {
    return folder / "DBID.zip";
}

bool Exists(const fs::path& file) {
    return plat::ResolveExisting(file).has_value();
}

void RemoveFile(const fs::path& file) {
    if (const auto existing = plat::ResolveExisting(file)) {
        std::error_code error;
        fs::remove(*existing, error);
    }
}

void RenameFile(const fs::path& from, const fs::path& to) {
    if (const auto existing = plat::ResolveExisting(from))
        fs::rename(*existing, to);
}

int AskDecompressAgain() {
    plat::ui::TMessageRequest request;
    request.Kind = plat::ui::TMessageKind::Question;
    request.Text = "Compressed project is already opened by you. Do you want to decompress again";
    request.Buttons = {"&Yes", "&No", "Cancel"};
    request.CancelButton = 2;
    const int answer = plat::ui::MessagePresenter().ShowMessage(request);
    return answer < 0 ? 2 : answer;
}

TArchiveName::TArchiveName(fs::path folder) : folder_(std::move(folder)) {}

TArchiveName::~TArchiveName() {
    try {
        if (Exists(WorkingArchiveFile(folder_)))
            RenameFile(WorkingArchiveFile(folder_), ArchiveFile(folder_));
    } catch (...) {
        // The archive stays whole under its working name.
    }
}

} // namespace qarn
