// GoogleTest entry for widget tests: one QApplication for the whole program. Listing the tests
// (done at build time, without a display) needs no application.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <vector>

namespace {

// Xvfb now and then resets a connection opened while other test programs connect or leave, and
// Qt treats a failed display connection as fatal. Such a start is retried from scratch a few
// times before the failure stands.
constexpr const char* kAttemptVariable = "QUORVEX_GUI_TEST_START_ATTEMPT";
constexpr int kMaxStartAttempts = 5;

std::vector<char*> g_originalArgs;
bool g_starting = false;
QtMessageHandler g_previousHandler = nullptr;

void restartOnFailedDisplayConnection(QtMsgType type, const QMessageLogContext& context,
                                      const QString& message) {
    if (type == QtFatalMsg && g_starting) {
        const int attempt = qEnvironmentVariableIntValue(kAttemptVariable);
        if (attempt + 1 < kMaxStartAttempts) {
            qputenv(kAttemptVariable, QByteArray::number(attempt + 1));
            ::usleep(200000);
            ::execv("/proc/self/exe", g_originalArgs.data());
        }
    }
    if (g_previousHandler != nullptr) g_previousHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    g_originalArgs.assign(argv, argv + argc);
    g_originalArgs.push_back(nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    QApplication::setOrganizationName(QStringLiteral("QUORVEX-test"));
    QApplication::setApplicationName(QStringLiteral("quorvex-ui-test"));
    g_previousHandler = qInstallMessageHandler(restartOnFailedDisplayConnection);
    g_starting = true;
    QApplication app(argc, argv);
    g_starting = false;
    qInstallMessageHandler(g_previousHandler);
    return RUN_ALL_TESTS();
}
