#include "db50/Db50Library.h"

#include "db50/LibStatus.h"
#include <qarn/L_FileUtils.h>
#include <qarn/L_Identity.h>

#include <memory>

namespace db50 {

namespace {

std::unique_ptr<TLibraryApplication>& LentApplication() {
    static std::unique_ptr<TLibraryApplication> application;
    return application;
}

std::filesystem::path& HelpFileName() {
    static std::filesystem::path name;
    return name;
}

} // namespace

void TLibraryApplication::ShowHelp(const std::string& helpFile, int context) {
    host_.ShowHelp(helpFile.empty() ? LibraryHelpFile().string() : helpFile, context);
}

plat::ui::TUiHost* LibraryApplication() {
    if (const auto& lent = LentApplication())
        return lent.get();
    return &plat::ui::UiHost();
}

void SetLibraryApplication(plat::ui::TUiHost* application) {
    LentApplication() = application ? std::make_unique<TLibraryApplication>(*application) : nullptr;
    qarn::Identity().HostApplication = LentApplication().get();
}

const std::filesystem::path& LibraryHelpFile() {
    return HelpFileName();
}

void NameLibraryHelpFile() {
    HelpFileName() = qarn::GetApplicationFolder() / "ZANTOR.HLP";
}

void ShowStatusText(const std::string& text) {
    if (morvane::v50::TStatusLineIntf* statusLine = LibraryStatusLine())
        statusLine->SetText(0, text);
}

} // namespace db50
