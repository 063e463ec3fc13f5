#include "db51/L_HelpChannel.h"

#include "db51/HostStatusLine.h"
#include "plat/Exceptions.h"
#include "qarn/InstallFolders.h"
#include "repair/ParadoxRepair.h"

#include <memory>

namespace db51 {
namespace {

struct TChannel {
    std::unique_ptr<THelpChanneller> Channeller;
    // The deliverable's host before the channeller took its place.
    plat::ui::TUiHost* OwnHost = nullptr;
    plat::ui::TUiHost* Previous = nullptr;
};

TChannel& Channel() {
    static TChannel channel;
    return channel;
}

} // namespace

void THelpChanneller::ShowHelp(const std::string&, int context) {
    if (TStatusLineAbstract* statusLine = HostStatusLine())
        statusLine->ShowHelp(context);
}

void InstallHelpChanneller() {
    TChannel& channel = Channel();
    if (channel.Channeller)
        return;
    channel.OwnHost = &plat::ui::UiHost();
    channel.Channeller = std::make_unique<THelpChanneller>(*channel.OwnHost);
    channel.Previous = plat::ui::SetUiHost(channel.Channeller.get());
}

void RemoveHelpChanneller() {
    TChannel& channel = Channel();
    if (!channel.Channeller)
        return;
    plat::ui::SetUiHost(channel.Previous);
    channel.Channeller.reset();
}

THelpChanneller& HelpChanneller() {
    TChannel& channel = Channel();
    if (!channel.Channeller)
        throw plat::Exception("The library's help channel is not installed");
    return *channel.Channeller;
}

void InitDatabaseLibrary(plat::TSettings& config) {
    constexpr int kMinimumBlockSize = 16384;
    HelpChanneller().HelpFile = qarn::GetDataFolder() / "ZANTOR.CHM";
    repair::TParadoxRepair::EnsureBlockSize(config, kMinimumBlockSize);
}

plat::ui::TUiHost& HostApplication() {
    return HelpChanneller().Host();
}

void SetHostApplication(plat::ui::TUiHost* host) {
    TChannel& channel = Channel();
    HelpChanneller().SetHost(host ? *host : *channel.OwnHost);
}

} // namespace db51
