// The two ini files of a deliverable (user ini, then installation ini, in the
// input), every value of every section read through the macro expansion in
// every mode.
#include "FuzzSupport.h"
#include "plat/Exceptions.h"
#include "qarn/L_Ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzzsupport::SplitInput(data, size, 2);
    const auto& folder = fuzzsupport::EmptyFolder();
    fuzzsupport::WriteFile(folder / "user.ini", parts[0].Bytes);
    fuzzsupport::WriteFile(folder / "install.ini", parts[1].Bytes);
    try {
        qarn::TIniFiles ini(folder / "user.ini", folder / "install.ini");
        for (plat::TIniFile* file : {&ini.UserIni(), &ini.InstallationIni()})
            for (const std::string& section : file->ReadSections())
                for (const std::string& ident : file->ReadSection(section))
                    for (std::uint8_t mode = 0; mode <= 3; ++mode) {
                        ini.ReadString(section, ident, "", mode);
                        ini.ReadInteger(section, ident, 0, mode);
                    }
    } catch (const plat::Exception&) {
    }
    return 0;
}
