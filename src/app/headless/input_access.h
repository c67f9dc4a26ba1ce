// Why an input named on the command line cannot be looked at or opened, in the words a user acts on.
#pragma once

#include <QString>

#include <string>

namespace quorvex::core {
class Decoder;
}

namespace quorvex::app {

// Empty when something is at path. Otherwise "not found", or the system's own reason in lower
// case ("file name too long", "permission denied", "not a directory").
QString inputAccessProblem(const std::string& path);

// Why the decoder could not open an input that is there: "Failed to open input file", then the
// decoder's reason ("permission denied"); a file that holds no clip says so before its reason.
QString inputOpenFailure(const core::Decoder* decoder);

}  // namespace quorvex::app
