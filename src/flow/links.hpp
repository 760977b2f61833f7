#pragma once

// The title menu's two web links, settings of the build. Change them here for another
// publisher; the paths the menu adds stay as they are.

#include <string_view>

namespace vigil::links {

/// The publisher's site; the more-games page lives under it at "/MoreGames".
inline constexpr std::string_view kPublisherBase = "https://vigil-game.example.org";
/// The game's page on a social network, opened as it is.
inline constexpr std::string_view kSocialPage = "https://social.example.org/vigilgame";

inline constexpr std::string_view kMoreGamesPath = "/MoreGames";

} // namespace vigil::links
