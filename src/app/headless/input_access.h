// Why an input named on the command line cannot even be looked at, in the words a user acts on.
#pragma once

#include <QString>

#include <string>

namespace quorvex::app {

// Empty when something is at path. Otherwise "not found", or the system's own reason in lower
// case ("file name too long", "permission denied", "not a directory").
QString inputAccessProblem(const std::string& path);

}  // namespace quorvex::app
