// What the name of an output reaches: one of the program's own descriptors, or a file that the
// output replaces. A name is followed through its links one by one, as the system would open it,
// so a link to /dev/stdout (how containers collect a log) is the program's standard output.
#pragma once

#include <string>

namespace quorvex::app {

// The descriptor a name stands for: 0, 1 and 2 for /dev/stdin, /dev/stdout and /dev/stderr; N
// for /dev/fd/N, /proc/self/fd/N, /proc/thread-self/fd/N and /proc/<this process>/fd/N; also
// when the name reaches one of them through links. -1 for any other name. Opening such a name
// again would make a new open file description at offset 0 (truncating a file), or fail on a
// socket, and writing a file in its place would take the shell's file from it.
int descriptorNamed(const std::string& path);

// Whether the name reaches its file through a descriptor of some process's table,
// /proc/<pid>/fd/N or /proc/<pid>/task/<tid>/fd/N, also through links. The system opens such a
// name as the open file itself, which that process holds (deleted, perhaps): what the link reads
// is no name to put a new file under.
bool reachesAProcessDescriptor(const std::string& path);

// The file a name stands for once its links are followed (the name itself when it is no link, or
// a name nothing has yet): the file that a new output takes the place of.
std::string fileNamed(const std::string& path);

// Whether two output names reach one and the same regular file (through a link, "./", a hard
// link, a descriptor the shell opened on it), or one name nothing has yet, so that the second
// output would replace the first or take the file from under it. Two descriptors are never the
// same here: each output is written through them in turn.
bool nameTheSameFile(const std::string& first, const std::string& second);

}  // namespace quorvex::app
