// The element icons a library loads from its icon resources at start-up and
// owns until it unloads.
#pragma once

#include <defs/Defs.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>

namespace defs {

class TElementIcons {
public:
    // Loads one icon per name, in the order given. A name without a resource is
    // a build mistake and raises std::logic_error.
    explicit TElementIcons(std::initializer_list<const char*> names);
    ~TElementIcons();
    TElementIcons(const TElementIcons&) = delete;
    TElementIcons& operator=(const TElementIcons&) = delete;

    // The loaded icon of that name, null when it was not loaded.
    const TElementIcon* Find(const char* name) const;

private:
    std::map<std::string, std::unique_ptr<TElementIcon>> icons_;
};

} // namespace defs
