/*
 * Holds a fixed table of icon entries and hands it out as a read-only view. Each entry has a
 * folder, a name within it and a third name, which repeats the second throughout "Icons" but often
 * differs in "Manager", where "connect" goes with "plug". A name alone does not identify an entry,
 * since "monitor" and "plus" stand under both folders; folder and name together do. Several
 * entries may share the third name, as "monitor" and "network-pc" do. The network panel's cards
 * use "network-pc" and "network-lan", so renaming those here means changing them there.
 */
#include "stream-player/window/rules/player_icon_files.hpp"

#include <array>

namespace zyl::player {
namespace {

// The build reads this table, one entry a line. Manager names the host's
// own symbol table already copies (such as "lock-keyhole") are left to it.
constexpr std::array kIconFiles = {
    PlayerIconFile{"Icons", "monitor", "monitor"},
    PlayerIconFile{"Icons", "eye", "eye"},
    PlayerIconFile{"Icons", "info", "info"},
    PlayerIconFile{"Icons", "triangle-alert", "triangle-alert"},
    PlayerIconFile{"Icons", "folder-up", "folder-up"},
    PlayerIconFile{"Icons", "fullscreen", "fullscreen"},
    PlayerIconFile{"Icons", "gamepad-2", "gamepad-2"},
    PlayerIconFile{"Icons", "chevron-down", "chevron-down"},
    PlayerIconFile{"Icons", "pause", "pause"},
    PlayerIconFile{"Icons", "play", "play"},
    PlayerIconFile{"Icons", "square", "square"},
    PlayerIconFile{"Icons", "mouse", "mouse"},
    PlayerIconFile{"Icons", "hand", "hand"},
    PlayerIconFile{"Icons", "ellipsis", "ellipsis"},
    PlayerIconFile{"Icons", "ellipsis-vertical", "ellipsis-vertical"},
    PlayerIconFile{"Icons", "minus", "minus"},
    PlayerIconFile{"Icons", "plus", "plus"},
    PlayerIconFile{"Icons", "keyboard", "keyboard"},
    PlayerIconFile{"Icons", "lock-keyhole", "lock-keyhole"},
    PlayerIconFile{"Icons", "globe", "globe"},
    PlayerIconFile{"Icons", "network", "network"},
    PlayerIconFile{"Manager", "refresh", "refresh-cw"},
    PlayerIconFile{"Manager", "plus", "plus"},
    PlayerIconFile{"Manager", "more-vertical", "ellipsis-vertical"},
    PlayerIconFile{"Manager", "more", "ellipsis"},
    PlayerIconFile{"Manager", "monitor", "monitor"},
    PlayerIconFile{"Manager", "keyboard", "keyboard"},
    PlayerIconFile{"Manager", "mouse", "mouse"},
    PlayerIconFile{"Manager", "gamepad-2", "gamepad-2"},
    PlayerIconFile{"Manager", "connect", "plug"},
    PlayerIconFile{"Manager", "disconnect", "unplug"},
    PlayerIconFile{"Manager", "settings", "settings"},
    PlayerIconFile{"Manager", "cast", "cast"},
    PlayerIconFile{"Manager", "player", "monitor-play"},
    PlayerIconFile{"Manager", "camera", "camera"},
    PlayerIconFile{"Manager", "about", "info"},
    PlayerIconFile{"Manager", "help", "circle-help"},
    PlayerIconFile{"Manager", "network-pc", "monitor"},
    PlayerIconFile{"Manager", "network-lan", "ethernet-port"},
    PlayerIconFile{"Manager", "globe", "globe"},
    PlayerIconFile{"Manager", "ellipsis-vertical", "ellipsis-vertical"},
};

}  // namespace

// The table has static storage, so the view stays valid for the whole run. Its length is deduced
// from the entries, so adding one needs no count to be changed.
std::span<const PlayerIconFile> playerIconFiles() { return kIconFiles; }

}  // namespace zyl::player
