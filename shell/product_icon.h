#pragma once

#include <QIcon>
#include <QImage>
#include <filesystem>
#include <optional>
#include <string>

namespace tavelo::shell {

// The product's mark as the front end draws it (a rounded tile with a T), at `size` pixels.
[[nodiscard]] QImage product_mark(int size);

// The mark at the sizes desktops ask for, as the window's and the tray's icon. Main thread.
[[nodiscard]] QIcon product_icon();

// Puts the mark into the user's hicolor icon theme under `icon_name`, at every size
// (`data_home`/icons/hicolor/NxN/apps/<icon_name>.png), rewriting only what differs. Returns
// the largest file, or nullopt when one could not be written. Any thread with a QGuiApplication.
[[nodiscard]] std::optional<std::filesystem::path> install_product_icon(
    const std::filesystem::path& data_home, const std::string& icon_name);

}  // namespace tavelo::shell
