#include "plat/ui/MessagePresenter.h"

#include "plat/Exceptions.h"
#include "plat/ShownFolders.h"
#include "plat/ui/UiHost.h"

#include <map>
#include <memory>
#include <mutex>

namespace plat::ui {

namespace {

TMessagePresenter* CurrentPresenter = nullptr;

TMessagePresenter* OwnOrLent() {
    return CurrentPresenter ? CurrentPresenter : UiHost().Presenter();
}

// Hands every message on to a presenter, naming the user's folders where
// the text names a folder that stands for one (plat/ShownFolders.h).
class TInUsersFolders final : public TMessagePresenter {
public:
    explicit TInUsersFolders(TMessagePresenter& presenter) : presenter_(presenter) {}

    int ShowMessage(const TMessageRequest& request) override {
        TMessageRequest shown = request;
        shown.Caption = InUsersFolders(request.Caption);
        shown.Text = InUsersFolders(request.Text);
        return presenter_.ShowMessage(shown);
    }
    void ShowStandardMessage(TStandardKind kind, const std::string& text) override {
        presenter_.ShowStandardMessage(kind, InUsersFolders(text));
    }

private:
    TMessagePresenter& presenter_;
};

// One for each presenter messages went to, kept for the process (never
// destroyed, so that a message shown while the process ends still finds
// it): a caller may hold the presenter it was given while it shows its
// message.
TMessagePresenter& ShowingUsersFolders(TMessagePresenter& presenter) {
    static std::mutex guard;
    static auto* wrappers = new std::map<TMessagePresenter*, std::unique_ptr<TInUsersFolders>>();
    const std::lock_guard<std::mutex> lock(guard);
    std::unique_ptr<TInUsersFolders>& wrapper = (*wrappers)[&presenter];
    if (!wrapper)
        wrapper = std::make_unique<TInUsersFolders>(presenter);
    return *wrapper;
}

} // namespace

TMessagePresenter& MessagePresenter() {
    TMessagePresenter* presenter = OwnOrLent();
    if (!presenter)
        throw plat::Exception("No message presenter is installed to show a message");
    return ShowingUsersFolders(*presenter);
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
