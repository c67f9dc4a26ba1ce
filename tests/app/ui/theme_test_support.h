// Puts the theme back to "nothing chosen" so each test starts alike.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QVariant>

#include "app/ui/theme/brand_theme_palette.h"
#include "tests/support/temp_dir.h"

namespace quorvex::test {

// Clears the application's appearance and accent choice and unsets every theme variable for
// the life of the object.
class CleanTheme {
public:
    CleanTheme() { clearChoices(); }
    ~CleanTheme() { clearChoices(); }

private:
    static void clearChoices() {
        qApp->setProperty("quorvexAppearance", QVariant());
        qApp->setProperty("quorvexAccentTheme", QVariant());
    }
    ScopedEnv light_{"QUORVEX_FORCE_LIGHT_THEME", nullptr};
    ScopedEnv dark_{"QUORVEX_FORCE_DARK_THEME", nullptr};
    ScopedEnv appearance_{"QUORVEX_APPEARANCE", nullptr};
    ScopedEnv accent_{"QUORVEX_ACCENT_THEME", nullptr};
};

// Tests that look at the sheets run under the composed application sheet of one appearance.
class ThemedSheet {
public:
    explicit ThemedSheet(bool dark) {
        qApp->setStyleSheet(app::ui::theme::composeThemeStyleSheet(dark, {}));
    }
    ~ThemedSheet() { qApp->setStyleSheet(QString()); }

private:
    CleanTheme clean_;
};

}  // namespace quorvex::test
