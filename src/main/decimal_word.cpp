#include "main/decimal_word.h"

#include <locale.h>
#include <stdlib.h>

#include <cctype>

namespace quorvex::app {
namespace {

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The number of digits from p on; p moves past them.
int skipDigits(const char*& p) {
    int count = 0;
    while (isDigit(*p)) ++p, ++count;
    return count;
}

}  // namespace

bool readDecimalWord(const char* word, DecimalForm form, double& value) {
    if (word == nullptr) return false;
    const char* p = word;
    if (form.signAllowed && (*p == '+' || *p == '-')) ++p;
    int digits = skipDigits(p);
    if (!form.whole) {
        if (*p == '.') {
            ++p;
            digits += skipDigits(p);
        }
        if (digits > 0 && (*p == 'e' || *p == 'E')) {
            ++p;
            if (*p == '+' || *p == '-') ++p;
            if (skipDigits(p) == 0) return false;
        }
    }
    if (digits == 0 || *p != '\0') return false;
    // The form is checked: strtod reads exactly these characters, with "." as the point whatever
    // the user's locale says.
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", nullptr);
    value = ::strtod_l(word, nullptr, cLocale);
    return true;
}

}  // namespace quorvex::app
