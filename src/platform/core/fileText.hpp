#pragma once

// The one way the program reads a file. Every file it opens (data, scripts, settings, policies,
// recordings, saves and their side files, films) passes through here, so a pipe, a device or a
// file of the wrong size costs one line naming it, never a hang or all of memory.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace vigil {

/// Whether a symbolic link at the path itself is followed. The user's files and the data folder
/// may well be links to where they are kept; a file only the game ever makes (the save's redo
/// log) is not, and a link there is refused as not a plain file.
enum class Links { Follow, Refuse };

/// Reads the whole of the file at `path`, at most `largest` bytes. It must be a plain file: a
/// folder, a pipe, a device (a link to /dev/zero), a socket, a link that leads nowhere and a file
/// larger than `largest` are refused, as is a read that fails part-way, with the reason in
/// `error`, written to follow the file's name ("is a pipe, not a plain file"). Nothing waits: a
/// pipe no one writes to is refused at once, not opened.
std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t largest, std::string& error,
                                    Links links = Links::Follow);

/// The first `most` bytes of the file at `path` (all of it when it is shorter), judged as
/// `readFile` judges a file within `largest`. For a kind that shows in its first bytes: one that
/// is not what it should be is named without reading a gigabyte to find out.
std::optional<std::string> readFileStart(const std::filesystem::path& path, std::size_t most, std::size_t largest,
                                         std::string& error, Links links = Links::Follow);
/// Whether `readFile` would read the file, judged without reading it: the same checks and the
/// same reasons, but for a read that fails part-way.
bool readableFile(const std::filesystem::path& path, std::size_t largest, std::string& error,
                  Links links = Links::Follow);

/// For a file that a library opens by its name (the save through SQLite, a film through the
/// decoder): true when a plain file is there, or nothing yet (the library may make it; a link to
/// nowhere counts as nothing, its target is made). Otherwise false, with the reason as
/// `readFile` words it. Looks without opening, so it waits for nothing either.
bool plainFileOrNothing(const std::filesystem::path& path, std::string& error);

/// Syncs the folder that holds `file`, so a file made or renamed in it lasts a power cut (the
/// name lives in the folder, not in the file). False when the folder cannot be opened or synced.
bool syncFolderOf(const std::filesystem::path& file);

/// A path as a message shows it: whole, with a line break or another control character in a
/// name written `\xNN` and bytes that are not UTF-8 as U+FFFD, so the message stays one line.
std::string shownPath(const std::filesystem::path& path);

/// "64 MiB", "256 KiB" or "1000 bytes": a bound as the messages give it.
std::string sizeText(std::size_t bytes);

/// The bound for the game's own data files (scenes, templates, clips, sounds, art): the largest
/// we ship is some 130 KB, so anything near this is the wrong file.
inline constexpr std::size_t kLargestDataFile = std::size_t{64} << 20;

/// A file of the game's data folder: `readFile` within `kLargestDataFile`.
inline std::optional<std::string> readDataFile(const std::filesystem::path& path, std::string& error) {
    return readFile(path, kLargestDataFile, error);
}

} // namespace vigil
