// The user's folders, as the program's Windows-shaped Parts name them, mapped to Linux.
#pragma once

#include <optional>
#include <string>

namespace velmaro::platform {

// The local application data folder (Windows' %LOCALAPPDATA%): $LOCALAPPDATA when set and valid
// UTF-8 (an empty value means "no folder"), else $XDG_DATA_HOME, else $HOME/.local/share.
std::optional<std::string> local_app_data();
// $HOME (the profile folder), nullopt when unset or empty.
std::optional<std::string> home_dir();
// The XDG Documents folder (user-dirs.dirs), else $HOME/Documents.
std::optional<std::string> documents_dir();
// $TMPDIR when set and non-empty, else "/tmp"; always with a trailing '/'.
std::string temp_dir();
// $XDG_DATA_HOME, else $HOME/.local/share (where desktop entries and icons of the user live).
std::optional<std::string> data_home();
// $XDG_CONFIG_HOME, else $HOME/.config.
std::optional<std::string> config_dir();

// Creates `path` and its missing parents with `mode`; 0 or an errno value.
int create_dirs(const std::string& path, unsigned mode);

}  // namespace velmaro::platform
