// Program entry. Until the run modes exist, the program knows --help and --version; anything
// else opens the themed empty window.
#include <QApplication>
#include <cstring>
#include <iostream>

#include "app/ui/themed_empty_window.h"
#include "core/utils/logger.h"
#include "core/utils/system_info.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << "Usage: quorvex [options] [files...]\n"
                      << "  -h, --help     Show this help and exit\n"
                      << "  --version      Show the version and exit\n";
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::cout << "quorvex " << quorvex::core::kApplicationVersion << "\n";
            return 0;
        }
    }
    InitializeLogger(GetDefaultLogFilePath());
    quorvex::core::logSystemInfoAtStartup();
    int exitCode = 0;
    {
        QApplication::setOrganizationName(QStringLiteral("QUORVEX"));
        QApplication::setApplicationName(QStringLiteral("QUORVEX Ruru"));
        // Drawers, popups and floating controls need global window positions: X11, also
        // under a Wayland session, unless the user picked a platform.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
        QApplication app(argc, argv);
        exitCode = quorvex::app::ui::runThemedEmptyWindow(app);
    }
    ShutdownLogger();
    return exitCode;
}
