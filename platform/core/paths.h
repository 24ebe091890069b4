#pragma once
// Folders of the user and of the program, and joining paths with "/".
#include <string>
#include <string_view>

namespace plat::core {

// a + "/" + b with exactly one "/" at the join (an empty side gives the other unchanged).
std::string joinPath(std::string_view a, std::string_view b);

// The user's home folder: $HOME, else the password database's entry; never empty ("/" at worst).
std::string homeDir();

// The user's documents folder from the XDG user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs, or
// ~/.config/user-dirs.dirs), else $HOME/Documents. Never empty, never with a trailing "/".
std::string documentsDir();

// Root under which other programs are installed, ending in "/": $LUMI_PROGRAMS_ROOT when set,
// otherwise "/opt/".
std::string programsRoot();

// Creates the folder with all missing parents; true when it exists afterwards.
bool forceDirectories(const std::string& path);
bool fileExists(const std::string& path);        // a file (not a folder) is there
bool directoryExists(const std::string& path);

} // namespace plat::core
