// Folders a program works in for the user and the user's folders they stand
// for in what the user is told: the temporary copy of an old project stands
// for that project's folder, the folder a new project is built in for the new
// folder. Every text the system shows goes through InUsersFolders
// (plat/ui/MessagePresenter.h), so that a library's message about a file of
// the copy names the file in the user's own project. The list lives in the
// process environment, stamped by the process that set it, as the deferred
// folders of plat/DeferredSync.h do: each library links its own copy of the
// platform, and a child never takes an inherited list for its own.
//
// Standing for a folder changes only how texts name it: such a folder is not
// synced or renamed as a folder built to be published is.
#pragma once

#include <filesystem>
#include <string>

namespace plat {

class TShownAs {
public:
    // Texts name usersFolder where they name folder, until this goes. Both
    // as given; a trailing delimiter is left out of either.
    TShownAs(const std::filesystem::path& folder, const std::filesystem::path& usersFolder);
    ~TShownAs();
    TShownAs(const TShownAs&) = delete;
    TShownAs& operator=(const TShownAs&) = delete;

private:
    std::string entry_;
};

// text, naming the user's folder wherever it names a folder that stands for
// one: only where the folder's name ends (the end of the text, or a character
// that no file name holds at that place: a delimiter, a space, a quote), so
// that a folder whose name merely begins like it is left alone.
std::string InUsersFolders(std::string text);

} // namespace plat
