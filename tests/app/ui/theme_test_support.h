// Puts the theme back to "nothing chosen" so each test starts alike.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QPalette>
#include <QVariant>

#include "app/ui/theme/application_theme.h"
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

// The composed sheet and the application palette of one appearance, as the window gives them;
// both go back as they were when the object goes, also when a check ends the test early.
class ThemedLook {
public:
    explicit ThemedLook(bool dark) : sheet_(dark), original_(QApplication::palette()) {
        QApplication::setPalette(app::ui::theme::applicationPalette(original_, dark));
    }
    ~ThemedLook() { QApplication::setPalette(original_); }
    ThemedLook(const ThemedLook&) = delete;
    ThemedLook& operator=(const ThemedLook&) = delete;

private:
    ThemedSheet sheet_;
    QPalette original_;
};

}  // namespace quorvex::test
