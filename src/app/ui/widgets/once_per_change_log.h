// A warning that would repeat on every paint is written once, and again only when its text
// changes or after the condition cleared.
#pragma once

#include <string>

namespace quorvex::app::ui {

class OncePerChangeLog {
public:
    // Logs text as a warning unless it is the text logged last. True when it was logged.
    bool warn(const std::string& text);
    // The condition is over: the next warning is logged whatever its text.
    void clear() { last_.clear(); }
    const std::string& last() const { return last_; }

private:
    std::string last_;
};

}  // namespace quorvex::app::ui
