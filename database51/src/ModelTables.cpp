#include "db51/ModelTables.h"

#include "plat/Exceptions.h"
#include "plat/ScopeExit.h"
#include "plat/Text.h"
#include "qarn/L_MsgDlg.h"

namespace db51 {

void WarnTableMissing(const std::string& tableName) {
    qarn::ShowPlainWarning(plat::Format("Table %s does not exist. An empty table will be created.",
                                        {plat::TFormatArg(tableName)}));
}

void ForEachModel(TMapTableInterface& mapTable, const std::function<void(std::int32_t)>& action) {
    if (!mapTable.Open())
        return;
    const auto close = plat::OnScopeExit([&mapTable] { mapTable.Close(); });
    for (int i = 0; i < mapTable.GetMapCount(); ++i) {
        const TMapInfo* info = mapTable.GetMapAt(i);
        if (info->MapType == mtModel)
            action(info->MapId);
    }
}

void CheckEncoded(bool streamerError, const char* what) {
    if (streamerError)
        throw plat::EInOutError(std::string(what) +
                                " - Record can not be stored. A text is too long");
}

} // namespace db51
