#include "plat/ui/MessagePresenter.h"

#include "plat/Exceptions.h"
#include "plat/ui/UiHost.h"

namespace plat::ui {

namespace {

TMessagePresenter* CurrentPresenter = nullptr;

TMessagePresenter* OwnOrLent() {
    return CurrentPresenter ? CurrentPresenter : UiHost().Presenter();
}

} // namespace

TMessagePresenter& MessagePresenter() {
    TMessagePresenter* presenter = OwnOrLent();
    if (!presenter)
        throw plat::Exception("No message presenter is installed to show a message");
    return *presenter;
}

bool HasMessagePresenter() {
    return OwnOrLent() != nullptr;
}

TMessagePresenter* SetMessagePresenter(TMessagePresenter* presenter) {
    TMessagePresenter* previous = CurrentPresenter;
    CurrentPresenter = presenter;
    return previous;
}

} // namespace plat::ui
