#pragma once
// File helpers. Paths use "/"; sizes are 64-bit.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/UDateTimeUtil.h"

// BomToCharsetName of the byte-order mark when there is one, else GuessUnicodeCharset.
std::string DetectFileCharset(std::string_view fileName);
// Raises EFOpenError when the file cannot be opened.
int64_t GetFileSize(std::string_view fileName);
// "1023 Bytes", "2.000 KB", "   1.000 MB" ("." always the decimal separator).
std::string GetFileSizeText(std::string_view fileName);
std::string FileSizeText(int64_t size);
// The name without folder and extension.
std::string GetFileBaseName(std::string_view path);
// Removes the first occurrence of the name part's extension: a.txt.b.txt gives a.b.txt.
std::string RemoveFileExt(std::string_view name);
// Last-write time as local date-time; the date-time of 1 January 1601 00:00
// when the file cannot be read.
TDateTime GetFileModifiedTime(std::string_view fileName);
// Creates or truncates the file and writes text + CR LF (UTF-8). Nothing for
// an empty name. Raises EFCreateError / EInOutError.
void WriteTextFile(std::string_view text, std::string_view fileName);
// The whole file as UTF-8 text (encoding from its byte-order mark, else
// Windows-1252 unless the bytes are valid UTF-8), every line followed by CR LF.
std::string ReadTextFile(std::string_view fileName);
// Creates every missing folder level of the path; failures are ignored.
void CreateDirectories(std::string_view path);

// Path helpers: "/" separates folders, and so does "\" (names that came
// from Windows).
std::string ExtractFileName(std::string_view path);
// The folder with its trailing "/" (empty when none).
std::string ExtractFilePath(std::string_view path);
// The extension with its dot (".txt"), empty when none.
std::string ExtractFileExt(std::string_view path);
std::string ChangeFileExt(std::string_view path, std::string_view ext);
std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);
// Absolute, normalised path (relative to the current folder).
std::string ExpandFileName(std::string_view path);
bool FileExists(std::string_view path);
bool DirectoryExists(std::string_view path);
bool DeleteFile(std::string_view path);
bool RenameFile(std::string_view from, std::string_view to);
// Moves a file to a name that no file has, in one step that never replaces a
// file of that name, also one that appears while the move runs: a rename that
// refuses an existing target; where the file system knows no such rename, a
// hard link under the new name and then the old name removed; onto another
// file system (or one without hard links), a copy into a newly created file,
// then the original removed; a copy that fails on the way (a full disk)
// leaves nothing under the target's name. A folder is not moved. Answers the system's
// reason of a failure ("File exists" when the target is taken), empty on
// success.
std::string MoveFileNoReplace(std::string_view source, std::string_view target);
// The two later ways on their own (the move falls back on them).
std::string MoveFileByLink(std::string_view source, std::string_view target);
std::string MoveFileByCopy(std::string_view source, std::string_view target);
// Appends the bytes to the file, creating it when missing; raises
// EFOpenError / EInOutError.
void AppendFileBytes(std::string_view fileName, std::string_view bytes);
// Appends the pieces one after the other, as one AppendFileBytes of their
// concatenation would, without making it.
void AppendFileBytes(std::string_view fileName, std::initializer_list<std::string_view> pieces);
// Whole file as bytes; raises EFOpenError / EInOutError.
std::string ReadFileBytes(std::string_view fileName);
// Replaces the file by the bytes through a temporary file beside it and a
// rename, so a crash leaves the old or the new content, never a mix. With
// durable the data also reach the disk before the rename (survives a power
// cut, costs a sync). A name that is a symbolic link has the file it points
// to replaced; the link stays. Raises EFCreateError naming the file when it
// cannot be written (a full disk, a read-only folder); the file is then as it
// was and no temporary file is left.
void WriteFileAtomic(std::string_view fileName, std::string_view bytes, bool durable = true);

