#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GMenu GMenu;

namespace quillmap::shell {

// Menu items of the program's own activate the application action "menu"
// with the item's id as its string target; the disabled placeholders of
// Open Recent use the always-disabled action "unavailable" the same way.
inline constexpr std::string_view kMenuAction = "menu";
inline constexpr std::string_view kUnavailableAction = "unavailable";

// The submenus the page's title bar pops up: File, View, Window and Help.
struct AppMenus {
  GMenu* file = nullptr;
  GMenu* view = nullptr;
  GMenu* window = nullptr;
  GMenu* help = nullptr;
  AppMenus() = default;
  AppMenus(const AppMenus&) = delete;
  AppMenus& operator=(const AppMenus&) = delete;
  ~AppMenus();
};

// The Open Recent submenu, rebuilt by `update_recent`.
struct RecentMenu {
  std::mutex mutex;
  GMenu* menu = nullptr;
  RecentMenu() = default;
  RecentMenu(const RecentMenu&) = delete;
  RecentMenu& operator=(const RecentMenu&) = delete;
  ~RecentMenu();
};

// The whole native menu bar, labels in the current native UI language.
struct MenuBar {
  GMenu* bar = nullptr;  // owned reference
  std::shared_ptr<AppMenus> menus;
  std::shared_ptr<RecentMenu> recent;
  MenuBar() = default;
  MenuBar(MenuBar&& other) noexcept;
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;
  ~MenuBar();
};

MenuBar build_menu_bar();

// `text` as a menu label shown literally: menus read "_" as a mnemonic
// mark, so it is doubled.
std::string menu_label(std::string_view text);

// The next generation of the Open Recent items; advances atomically and
// wraps to 0 after the largest 32-bit value.
std::uint32_t next_recent_generation();

// Replaces the items of the Open Recent submenu: the folders, a separator
// when there are files too, then the files; or one disabled placeholder
// when both lists are empty.
void fill_recent_menu(GMenu* recent, std::uint32_t generation, const std::vector<std::string>& folders,
                      const std::vector<std::string>& files);

}  // namespace quillmap::shell
