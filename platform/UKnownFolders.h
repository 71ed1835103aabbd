#pragma once
// The user's known folders (no trailing "/"). The data and documents folders
// are created when missing; each is empty when it cannot be named.
#include <string>

// $HOME (or the password database's home folder).
std::string KnownFolderHome();
// $XDG_DATA_HOME, default ~/.local/share: the application-data folder.
std::string KnownFolderAppData();
// Where the application-data folder is, whether or not it exists or can be
// created (for messages); empty when it cannot be named.
std::string KnownFolderAppDataLocation();
// $XDG_DOCUMENTS_DIR, default ~/Documents: My Documents.
std::string KnownFolderDocuments();
// $XDG_CONFIG_HOME, default ~/.config (holds the registry stand-in).
std::string KnownFolderConfig();
