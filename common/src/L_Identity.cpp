#include "qarn/L_Identity.h"

#include "plat/SystemNames.h"

namespace qarn {

TIdentity& Identity() {
    static TIdentity identity = [] {
        TIdentity values;
        values.UserName = GetLogonUserName();
        values.ComputerName = GetLocalComputerName();
        return values;
    }();
    return identity;
}

plat::ui::TUiHost& HostApplicationHost() {
    plat::ui::TUiHost* host = Identity().HostApplication;
    return host ? *host : plat::ui::UiHost();
}

void SetProductIdentity(const std::string& versionText) {
    TIdentity& identity = Identity();
    identity.ProductName = "Zantor";
    identity.ProductShortName = "ZT";
    identity.ProductTitle = "Zantor";
    identity.ProductNumber = 1;
    identity.VersionText = versionText;
}

std::string FitSystemName(const std::string& name) {
    if (name.empty() || name.size() > kMaxSystemNameLength)
        return "Unknown";
    return name;
}

std::string GetLogonUserName() {
    return FitSystemName(plat::SystemUserName());
}

std::string GetLocalComputerName() {
    return FitSystemName(plat::SystemComputerName());
}

} // namespace qarn
