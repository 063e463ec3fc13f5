// Pictures of what a GUI test shows: a widget grabbed into a PNG file under
// the build folder's "screenshots", named by the test, for a person to look at.
#pragma once

#include <QString>
#include <QWidget>

#include <filesystem>
#include <string>

#ifndef ZT_BIN_DIR
#define ZT_BIN_DIR "."
#endif

// Saves what widget shows as NAME.png; answers the file written, empty when
// it could not be written.
inline std::filesystem::path SaveScreenshot(QWidget& widget, const std::string& name) {
    const std::filesystem::path folder =
        std::filesystem::path(ZT_BIN_DIR).parent_path() / "screenshots";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::filesystem::path file = folder / (name + ".png");
    return widget.grab().save(QString::fromStdString(file.string())) ? file
                                                                     : std::filesystem::path();
}
