// Installing the demonstration project: the user names a new folder, into
// which the demonstration archive is unpacked.
#include "contracts/db51/tb_abs.h"
#include "db51/HostStatusLine.h"
#include "db51/ModelFolder.h"
#include "db51/db_Pdx.h"
#include "plat/ui/MessagePresenter.h"
#include "qarn/InstallFolders.h"
#include "qarn/L_Busy.h"
#include "qarn/L_Ini.h"
#include "qarn/L_Input.h"
#include "qarn/L_Zip.h"

#include <system_error>

namespace fs = std::filesystem;

namespace db51 {
namespace {

constexpr int kDemoHelpContext = 1820;

fs::path FullFolder(const fs::path& folder) {
    return IncludeDelimiter(fs::absolute(folder).lexically_normal());
}

// Asks until the user names a folder that did not exist and could be made;
// False when the user cancels.
bool AskNewFolder(fs::path& folder) {
    std::string answer = folder.string();
    for (;;) {
        if (!qarn::ShowInputDialog(
                "Install demonstration project",
                "Please enter the directory where the demonstration project will be installed. "
                "If necessary this directory will be created.",
                "Enter directory", "Proceed", "Cancel", true, kDemoHelpContext, answer))
            return false;
        folder = FullFolder(answer);
        std::error_code error;
        if (fs::exists(folder, error)) {
            plat::ui::MessagePresenter().ShowStandardMessage(
                plat::ui::TStandardKind::Information,
                "Specified directory already exists. Demonstration project must be installed in "
                "a new direcotory");
            continue;
        }
        fs::create_directories(folder, error);
        if (fs::is_directory(folder, error))
            return true;
        plat::ui::MessagePresenter().ShowStandardMessage(
            plat::ui::TStandardKind::Error,
            "Specified directory is not valid or could not be created");
    }
}

void Unpack(const fs::path& zipFile, const fs::path& folder) {
    qarn::TBusyGuard busy;
    qarn::TQARNZipKit kit;
    kit.SetBaseDirectory(folder);
    kit.OpenArchive(zipFile);
    kit.Include = {"*.*"};
    kit.ApplyMasks(2);
    kit.ExtractMasked();
    kit.CloseArchive();
}

} // namespace

bool TZtWorkDatabase::InstallDemoProject(const fs::path& zipFile, fs::path& folder) {
    try {
        qarn::TIniFiles ini;
        folder = FullFolder(ini.ReadString("Directories", "Demo",
                                           (qarn::GetDataFolder() / "Demo").string(),
                                           qarn::imUserOrInstallation));
        if (!AskNewFolder(folder))
            return false;
        ini.WriteString("Directories", "Demo", folder.string(), qarn::imUserOrInstallation);
        if (TStatusLineAbstract* statusLine = HostStatusLine())
            statusLine->SetText(0, "Installing demonstration project...");
        Unpack(zipFile, folder);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace db51
