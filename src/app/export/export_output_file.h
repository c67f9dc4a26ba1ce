// Export outputs appear only when complete: each file is written under a temporary name beside
// its final one ("<final name>.part-<16 hex digits>", the final name cut short where the file
// system's name limit needs the room), flushed to disk, and only then given its final name, never
// replacing anything that is there. A killed export leaves at most such temporaries: no reader
// takes them for an output, and their random names never meet a later export's. Export files are
// created with mode 0666 less the user's umask.
//
// Where a call fails because of the system, `systemError` (when given) receives its errno, so
// callers can tell a full disk from any other failure by its kind, never by the words.
#pragma once

#include <string>
#include <string_view>

namespace quorvex::app {

// A new temporary name for finalPath, in the same folder, within the file system's name limit.
std::string ExportTemporaryPath(const std::string& finalPath);

// Creates path as a new file open for writing: exclusively, without following a link, with mode
// 0666 less the umask. The descriptor, or -1 with error set.
int CreateExportFile(const std::string& path, std::string& error, int* systemError = nullptr);

// Flushes tempPath to disk and gives it exactly the name finalPath unless that name is taken (a
// file inside a sequence's own folder). On failure the temporary is removed and error says why.
bool PublishExportFile(const std::string& tempPath, const std::string& finalPath,
                       std::string& error, int* systemError = nullptr);

// Writes bytes as the new file finalPath by way of a temporary.
bool WriteNewExportFile(const std::string& finalPath, std::string_view bytes, std::string& error,
                        int* systemError = nullptr);

// A folder of outputs (a DNG sequence) follows the same rule: it is built under a temporary name
// beside its final one and renamed when every file in it is whole.
// Creates a new temporary folder for finalPath, exclusively (mode 0777 less the umask); its path,
// or empty with error set.
std::string CreateExportTemporaryFolder(const std::string& finalPath, std::string& error,
                                        int* systemError = nullptr);

// A whole output (a video or clip file, a sequence's folder): flushes tempPath and gives it the
// name finalPath or, when that is taken (by another run, or by the user), the next free "_g<n>"
// name after it (before a file's extension), never replacing anything. The name it got goes to
// publishedPath. On failure the output, whole, stays under its temporary name, and error says
// why and ends "; the whole file is kept as <temporary path>" ("; the whole sequence is kept in
// <temporary path>" for a folder); when a file's flush itself failed, it ends "; the file is kept
// as <temporary path> but is not confirmed on disk".
bool PublishExportOutput(const std::string& tempPath, const std::string& finalPath,
                         std::string& publishedPath, std::string& error, int* systemError = nullptr);

}  // namespace quorvex::app
