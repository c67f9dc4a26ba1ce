// Shared readers of the QUORVEX_ environment switches.
#pragma once

namespace quorvex::core {

// The default when the name is null, the variable is unset or empty, or its text does not start
// with a base-10 number; otherwise the number clamped to 0..1024.
int getenv_int(const char* name, int defaultValue);

// False when unset or empty, for "0", "off", "OFF", "false" and "FALSE"; true otherwise.
bool getenvFlag(const char* name);

// Whether the variable holds a base-10 number above 0; the number (capped at 1024) goes to value.
bool getenvPositive(const char* name, int& value);

}  // namespace quorvex::core
