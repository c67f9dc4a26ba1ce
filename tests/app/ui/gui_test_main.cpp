// GoogleTest entry for widget tests: one QApplication for the whole program. Listing the tests
// (done at build time, without a display) needs no application.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    QApplication::setOrganizationName(QStringLiteral("QUORVEX-test"));
    QApplication::setApplicationName(QStringLiteral("quorvex-ui-test"));
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
