// Every interface header compiles on its own terms, and every class other
// deliverables reach is abstract.
#include "contracts/db51/Ctl_Intf.h"
#include "contracts/db51/DbUpdateIntf.h"
#include "contracts/db51/Elm_Intf.h"
#include "contracts/db51/Exports.h"
#include "contracts/db51/Grp_Intf.h"
#include "contracts/db51/Map_Intf.h"
#include "contracts/db51/Mes_Intf.h"
#include "contracts/db51/Opm_Intf.h"
#include "contracts/db51/Res_Intf.h"
#include "contracts/db51/StatusLine.h"
#include "contracts/db51/db_intf.h"
#include "contracts/db51/tb_abs.h"

#include <type_traits>

namespace db51 {
namespace {

// Each check fails the build if any operation of the class gets a body, so these classes stay ones
// that callers cannot make themselves and that only an implementing library can supply.
static_assert(std::is_abstract_v<TDataTypesbaseInterface>);
static_assert(std::is_abstract_v<TCtlTableInterface>);
static_assert(std::is_abstract_v<TElmTableInterface>);
static_assert(std::is_abstract_v<TGrpTableInterface>);
static_assert(std::is_abstract_v<TMapTableInterface>);
static_assert(std::is_abstract_v<TResTableInterface>);
static_assert(std::is_abstract_v<TMesTableInterface>);
static_assert(std::is_abstract_v<TOpenMapTableInterface>);
// The status-line class is the program's own, reached through the using declaration in
// StatusLine.h, so this check holds it abstract as the library sees it.
static_assert(std::is_abstract_v<TStatusLineAbstract>);
// These three tables must keep the common table operations of tb_abs.h.
static_assert(std::is_base_of_v<TZtTableAbstract, TResTableInterface>);
static_assert(std::is_base_of_v<TZtTableAbstract, TMesTableInterface>);
static_assert(std::is_base_of_v<TZtTableAbstract, TOpenMapTableInterface>);

} // namespace
} // namespace db51
