// A blob table file: opened (repaired where its chain is damaged), every blob
// read, packed, and every blob read again.
#include "FuzzSupport.h"
#include "db51/BlobTable.h"
#include "plat/Exceptions.h"
#include "plat/ui/Headless.h"
#include "plat/ui/MessagePresenter.h"

namespace {

void ReadEveryBlob(db51::TBinaryTable& table) {
    for (int i = 0; i < table.Count(); ++i)
        table.ReadBlob(table.IdAt(i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A repair that would ask the user is refused (no answer is scripted).
    plat::ui::TScriptedMessagePresenter messages;
    plat::ui::TScopedMessagePresenter scope{messages};
    const auto& folder = fuzzsupport::EmptyFolder();
    fuzzsupport::WriteFile(folder / "T.BTB",
                           std::string(reinterpret_cast<const char*>(data), size));
    try {
        db51::TBinaryTable table(folder / "T");
        table.Open();
        ReadEveryBlob(table);
        table.Pack();
        ReadEveryBlob(table);
        table.Close();
    } catch (const plat::Exception&) {
    }
    return 0;
}
