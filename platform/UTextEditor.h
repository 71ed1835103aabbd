#pragma once
// The desktop's text editor: the desktop entry that
// "xdg-mime query default text/plain" names, started with a file as its
// argument (field codes of its Exec line replaced, the program started with
// posix_spawn, never through a shell).
#include <string>
#include <string_view>
#include <vector>

// The file of a desktop entry id ("gedit.desktop") under the applications
// folders of $XDG_DATA_HOME and $XDG_DATA_DIRS; empty when there is none.
std::string FindDesktopEntry(const std::string& desktopId);

// The program and arguments of an entry's Exec value (its escapes undone,
// its double quotes honoured) for `file`: %f %F %u %U become the file (added
// at the end when the line has none), %i the icon, %c the name, %k the
// entry's own file, %% a "%"; the deprecated codes go. Empty when the value
// holds no program.
std::vector<std::string> DesktopExecArgs(std::string_view exec, const std::string& file, const std::string& name,
                                         const std::string& icon, const std::string& entryFile);

// Starts the text editor on the file and answers an empty text, or why it
// could not: no editor named, no entry, an entry that needs a terminal or
// that could not be started.
std::string OpenInTextEditor(const std::string& file);
