#include "plat/ui/MessagePresenter.h"

#include "plat/Exceptions.h"

namespace plat::ui {

namespace {
TMessagePresenter* currentPresenter = nullptr;
}

TMessagePresenter& MessagePresenter() {
    if (!currentPresenter)
        throw plat::Exception("No message presenter is installed to show a message");
    return *currentPresenter;
}

bool HasMessagePresenter() {
    return currentPresenter != nullptr;
}

TMessagePresenter* SetMessagePresenter(TMessagePresenter* presenter) {
    TMessagePresenter* previous = currentPresenter;
    currentPresenter = presenter;
    return previous;
}

} // namespace plat::ui
