#include "ProgramFiles.h"

#include <array>
#include <string_view>

namespace quorvel {

namespace {
// Each layout: the command and the tray program, relative to one root.
struct Layout {
    std::string_view command;
    std::string_view tray;
};
constexpr std::array<Layout, 2> kLayouts{{
    {QUORVEL_INSTALLED_COMMAND, QUORVEL_INSTALLED_TRAY},
    {"quorvel", "libexec/quorvel"},
}};

// The root under which `path` is `relative`, if it is.
bool rootOf(std::string_view path, std::string_view relative, std::string* root)
{
    if (path.size() <= relative.size() + 1 || !path.ends_with(relative) ||
        path[path.size() - relative.size() - 1] != '/')
        return false;
    *root = std::string(path.substr(0, path.size() - relative.size()));
    return true;
}
} // namespace

std::vector<std::string> ProgramFiles::trayPrograms(const std::string& commandPath)
{
    std::vector<std::string> places;
    std::string root;
    for (const Layout& layout : kLayouts)
        if (rootOf(commandPath, layout.command, &root))
            places.push_back(root + std::string(layout.tray));
    return places;
}

std::string ProgramFiles::command(const std::string& trayPath)
{
    std::string root;
    for (const Layout& layout : kLayouts)
        if (rootOf(trayPath, layout.tray, &root))
            return root + std::string(layout.command);
    return trayPath;
}

} // namespace quorvel
