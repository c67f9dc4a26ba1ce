// A number as a script types it on the command line: decimal digits with at most one point and an
// optional exponent, a sign only where the option takes negatives, nothing before or after it.
// What the C library would also read (blanks, hexadecimal, "inf", "nan", a numeric prefix) is no
// such number.
#pragma once

namespace quorvex::app {

struct DecimalForm {
    bool whole = false;        // digits only: no point, no exponent
    bool signAllowed = false;  // a leading "+" or "-"
};

// True with the value when word is such a number. A number too large for a double reads as
// infinity (an option's range refuses it, or takes it as "past every end").
bool readDecimalWord(const char* word, DecimalForm form, double& value);

}  // namespace quorvex::app
