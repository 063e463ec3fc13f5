// The project-information dialog without its window: the texts it shows of a
// folder item and the change of the project's description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qarn {

class TFolderItem;

// The characters of a description the identity table's NAME holds.
inline constexpr int kProjectDescriptionLength = 45;

// "1,024.00 kB (1,048,576 bytes)": kB up to 1 MB, MB up to 1 GB, then GB.
std::string ProjectSizeText(std::int64_t bytes);
// The location path as it fits a label: whole when it fits, else its first head
// characters, "..." and as many of its last characters as fit.
std::string ShortenLocation(const std::string& path,
                            const std::function<bool(const std::string&)>& fits,
                            std::size_t head = 20);

class TF_DBInfoModel {
public:
    std::string Description, Location, LocationHint, Size, Compressed, CreatedBy, Created,
        VersionLabel;
    // The dialog shows the version label; long locations keep LocationHead
    // first characters.
    bool ShowsVersion = false;
    std::size_t LocationHead = 20;

    // Fills the texts from item; fits tells whether a location text fits its label.
    void ShowItem(const TFolderItem& item, const std::function<bool(const std::string&)>& fits);
    void SetEditable(bool allowed) { editable_ = allowed; }
    bool Editable() const { return editable_; }
    // The "..." button: asks for a new description, of no more characters
    // than are stored, through the input dialog.
    void ChangeDescription();
    // Whether the description was changed (stays so once set).
    bool Changed() const { return changed_; }

private:
    bool editable_ = false;
    bool changed_ = false;
};

} // namespace qarn
