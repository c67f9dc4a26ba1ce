/*
 * Checks that FitWorkflowButtonText shrinks a button's font to suit its width, down to size 8, for
 * fonts sized in pixels or in points. fitAndCheck fits the same button at the case's width and
 * then at 1000, because the font of the first call is kept in the workflowBaseFont property and a
 * later fit starts from it, not from the shrunken one.
 */
#include "app/ui/widgets/workflow_button_text_fit.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <cmath>

namespace {

struct FitCase {
    const char* name;
    bool pixelSized;  // the application's font is; a point-sized one shrinks in 0.5-pt steps
    int width;
    enum { Base, Smaller, Smallest } expect;
};

// A QFont set in one unit reports -1 for the other, so the size must be read in the unit it was
// set in.
qreal sizeOf(const QFont& font, bool pixelSized) {
    return pixelSized ? font.pixelSize() : font.pointSizeF();
}

void fitAndCheck(const FitCase& c) {
    SCOPED_TRACE(c.name);
    QPushButton button(QString(QChar(0x2003)) + QStringLiteral("Export Selected (12)"));
    QFont font = button.font();
    if (c.pixelSized)
        font.setPixelSize(13);
    else
        font.setPointSizeF(11.0);
    button.setFont(font);
    button.resize(c.width, 36);
    quorvex::app::ui::FitWorkflowButtonText(&button);

    const qreal size = sizeOf(button.font(), c.pixelSized);
    const qreal base = c.pixelSized ? 13 : 11.0;
    const qreal step = c.pixelSized ? 1.0 : 0.5;
    // The size must lie whole steps below the base: 13 to 8 pixels is five steps of 1, 11 to 8
    // points is six of 0.5. Halves are exact in binary, so the remainder can be compared with
    // zero.
    EXPECT_EQ(std::fmod(base - size, step), 0.0) << size;
    switch (c.expect) {
        case FitCase::Base:
            EXPECT_EQ(size, base);
            break;
        case FitCase::Smaller:
            EXPECT_LT(size, base);
            EXPECT_GT(size, 8.0);
            break;
        case FitCase::Smallest:
            EXPECT_EQ(size, 8.0);
            break;
    }
    // Widened again, the button starts over from the font it had at the first call.
    button.resize(1000, 36);
    quorvex::app::ui::FitWorkflowButtonText(&button);
    EXPECT_EQ(sizeOf(button.font(), c.pixelSized), base);
    EXPECT_EQ(button.property("workflowBaseFont").value<QFont>(), font);
}

TEST(FitWorkflowButtonText, ShrinksInStepsFromItsFirstFont) {
    for (const FitCase& c : {FitCase{"pixels_wide", true, 400, FitCase::Base},
                             FitCase{"pixels_tight", true, 130, FitCase::Smaller},
                             FitCase{"pixels_narrow", true, 30, FitCase::Smallest},
                             FitCase{"points_wide", false, 400, FitCase::Base},
                             FitCase{"points_narrow", false, 30, FitCase::Smallest}})
        fitAndCheck(c);
}

TEST(FitWorkflowButtonText, NullAndUnlaidButtonsAreLeftAlone) {
    quorvex::app::ui::FitWorkflowButtonText(nullptr);
    QPushButton button(QStringLiteral("Remove"));
    button.resize(0, 36);
    const QFont before = button.font();
    quorvex::app::ui::FitWorkflowButtonText(&button);
    EXPECT_EQ(button.font(), before);
    // With zero width there is nothing to fit to, yet the base font is already recorded for later
    // calls.
    EXPECT_TRUE(button.property("workflowBaseFont").isValid());
}

}  // namespace
