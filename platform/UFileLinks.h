#pragma once
// Symbolic links as the writers of whole files meet them.
#include <string>
#include <string_view>

// The file a name finally stands for when it is a symbolic link (links to
// links followed, relative targets from their own link's folder); the name
// itself otherwise, also the final name of a link whose target is missing.
// A file replaced by a rename is replaced there, and the link stays.
std::string FinalLinkTarget(std::string_view path);
