#include "qarn/L_Zip.h"

#include "plat/Files.h"
#include "plat/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qarn {

TQARNZipKit::TQARNZipKit() {
    ExtractOptions |= pzip::eoCreateDirs | pzip::eoRestorePath;
}

void TQARNZipKit::SetStoreFlags(std::uint8_t flags) {
    StoreOptions =
        flags & (pzip::soStripDrive | pzip::soStripPath | pzip::soRemoveDots | pzip::soRecurse);
}

void TQARNZipKit::ApplyMasks(std::uint8_t mode) {
    if (mode == 0) {
        GatherFiles();
    } else if (mode <= 3) {
        for (const std::string& mask : Include)
            TagItems(mask);
        for (const std::string& mask : Exclude)
            UntagItems(mask);
    }
}

// Every file below the base folder that matches an include mask and no
// exclude mask, once, as its path below the base folder.
void TQARNZipKit::GatherFiles() {
    gathered_.clear();
    const std::filesystem::path base =
        plat::ResolveExisting(BaseDirectory()).value_or(BaseDirectory());
    const bool recurse = (StoreOptions & pzip::soRecurse) != 0;
    for (const std::filesystem::path& file : FindFiles(base, "*.*", recurse)) {
        const std::filesystem::path relative = file.lexically_relative(base);
        const std::string name = relative.generic_string();
        const auto matches = [&name](const std::string& mask) {
            return MatchesFileMask(name, mask);
        };
        if (std::any_of(Include.begin(), Include.end(), matches) &&
            std::none_of(Exclude.begin(), Exclude.end(), matches))
            gathered_.push_back(relative);
    }
}

void TQARNZipKit::AddMaskedFiles() {
    ApplyMasks(0);
    for (const std::filesystem::path& relative : gathered_)
        AddFile(relative);
    gathered_.clear();
}

void TQARNZipKit::ExtractMasked() {
    ExtractSuccess = true;
    firstFailure_.reset();
    ApplyMasks(2);
    ExtractTaggedItems();
}

void TQARNZipKit::DeleteMasked() {
    ApplyMasks(3);
    DeleteTaggedItems();
}

void TQARNZipKit::ProcessItemFailure(const pzip::TZipItem& item, pzip::TProcessType action,
                                     pzip::TErrorClass errorClass, int errorCode) {
    pzip::TZipKit::ProcessItemFailure(item, action, errorClass, errorCode);
    if (action == pzip::TProcessType::Extract) {
        ExtractSuccess = false;
        if (!firstFailure_)
            firstFailure_ = TFailedItem{item.FileName, errorClass, errorCode};
    }
}

std::string TQARNZipKit::ExtractFailureText(const std::filesystem::path& archive) const {
    if (!firstFailure_)
        return kCheckTempSpace;
    const TFailedItem& failed = *firstFailure_;
    switch (failed.ErrorClass) {
    case pzip::TErrorClass::UnsafePath:
        return plat::Format("Item %s of %s would be written outside the project folder.",
                            {failed.FileName, archive.string()});
    case pzip::TErrorClass::TooLarge:
        return plat::Format("Item %s of %s is larger than any project file can be.",
                            {failed.FileName, archive.string()});
    case pzip::TErrorClass::Zip:
        return plat::Format("Item %s of %s is damaged.", {failed.FileName, archive.string()});
    case pzip::TErrorClass::FileOpen:
    case pzip::TErrorClass::FileCreate:
        break;
    }
    if (failed.ErrorCode == ENOSPC || failed.ErrorCode == EDQUOT)
        return kCheckTempSpace;
    if (failed.ErrorCode == ENAMETOOLONG)
        return plat::Format("Item %s of %s has a name too long for a file.",
                            {failed.FileName, archive.string()});
    return plat::Format("Item %s of %s could not be written: %s",
                        {failed.FileName, archive.string(), std::strerror(failed.ErrorCode)});
}

} // namespace qarn
