#include "qarn/L_ProjectArchive.h"

#include <plat/Files.h>
#include <plat/ui/MessagePresenter.h>
#include <system_error>
#include <utility>

namespace qarn {

namespace fs = std::filesystem;

fs::path ArchiveFile(const fs::path& Folder) {
    return Folder / "DBID.ZAN";
}

fs::path WorkingArchiveFile(const fs::path& Folder) {
    return Folder / "DBID.zip";
}

bool Exists(const fs::path& File) {
    return plat::ResolveExisting(File).has_value();
}

void RemoveFile(const fs::path& File) {
    if (const auto existing = plat::ResolveExisting(File)) {
        std::error_code error;
        fs::remove(*existing, error);
    }
}

void RenameFile(const fs::path& From, const fs::path& To) {
    if (const auto existing = plat::ResolveExisting(From))
        fs::rename(*existing, To);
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

TArchiveName::TArchiveName(fs::path AFolder) : Folder(std::move(AFolder)) {}

TArchiveName::~TArchiveName() {
    try {
        if (Exists(WorkingArchiveFile(Folder)))
            RenameFile(WorkingArchiveFile(Folder), ArchiveFile(Folder));
    } catch (...) {
        // The archive stays whole under its working name.
    }
}

} // namespace qarn
