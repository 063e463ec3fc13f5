#include "plat/ui/MessagePresenter.h"

#include "plat/Exceptions.h"

namespace plat::ui {

namespace {
TMessagePresenter* CurrentPresenter = nullptr;
}

TMessagePresenter& MessagePresenter() {
    if (!CurrentPresenter)
        throw plat::Exception("No message presenter is installed to show a message");
    return *CurrentPresenter;
}

bool HasMessagePresenter() {
    return CurrentPresenter != nullptr;
}

TMessagePresenter* SetMessagePresenter(TMessagePresenter* presenter) {
    TMessagePresenter* previous = CurrentPresenter;
    CurrentPresenter = presenter;
    return previous;
}

} // namespace plat::ui
