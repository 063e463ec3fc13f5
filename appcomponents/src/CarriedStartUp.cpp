/*
 * Keeps process-wide start-up state: an optional splash form that shows status text, and a program
 * id list. The list is created after server settings start up and deleted before they shut down.
 */
#include "appc/CarriedStartUp.h"

#include "appc/Server_Types.h"
#include "qarn/L_Busy.h"
#include "qarn/L_IdList.h"

namespace appc {
namespace {

TSplashForm* SplashForm = nullptr;

} // namespace

qarn::TLongIntListCom* ProgramIdList = nullptr;

// Returns the form it replaces, so a caller can put it back; passing nullptr turns status display
// off.
TSplashForm* SetSplashForm(TSplashForm* form) {
    TSplashForm* previous = SplashForm;
    SplashForm = form;
    return previous;
}

void ShowSplashStatus(const std::string& text) {
    if (!SplashForm)
        return;
    SplashForm->SetStatusCaption(text);
    qarn::ProcessPendingMessages();
}

void StartUpCarriedComponents(plat::TSettings& store) {
    StartUpServerSettings(store);
    ProgramIdList = new qarn::TLongIntListCom;
}

void ShutDownCarriedComponents() {
    delete ProgramIdList;
    ProgramIdList = nullptr;
    ShutDownServerSettings();
}

} // namespace appc
