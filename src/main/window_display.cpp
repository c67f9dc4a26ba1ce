#include "main/window_display.h"

#include <QList>
#include <QOpenGLContext>
#include <QString>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/utils/logger.h"

namespace quorvex::app {
namespace {

// The value of a Qt option given as "-name value" or "--name value", as Qt reads it (the last
// one counts); null when the option is absent.
const char* qtOptionValue(int argc, char** argv, const char* name) {
    const char* value = nullptr;
    const size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (word == nullptr || word[0] != '-') continue;
        if (word[1] == '-') ++word;
        if (std::strncmp(word + 1, name, length) != 0 || word[1 + length] != '\0') continue;
        if (i + 1 < argc && argv[i + 1] != nullptr) value = argv[++i];
    }
    return value;
}

// A message of Qt's platform start-up, kept to be passed on.
struct HeldMessage {
    QtMsgType type;
    std::string file, function, category;
    int line;
    QString text;
};

// The state of the one WindowPlatformStart: written on the main thread, where Qt starts its
// platform; the handler runs there too.
QtMessageHandler g_previousHandler = nullptr;
QByteArray g_platform;
std::vector<HeldMessage> g_held;

void passOn(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (g_previousHandler != nullptr) {
        g_previousHandler(type, context, text);
    } else {
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().constData());
    }
}

void onPlatformStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const bool platformMessage = context.category != nullptr && std::strncmp(context.category, "qt.qpa", 6) == 0;
    if (type == QtFatalMsg) {
        // The first platform warning names the cause; Qt's fatal text after it only says that
        // no platform could start and how to reinstall.
        QString cause = text.section(QLatin1Char('\n'), 0, 0);
        for (const HeldMessage& held : g_held) {
            if (held.type == QtWarningMsg || held.type == QtCriticalMsg) {
                cause = held.text;
                break;
            }
        }
        cause.replace(QStringLiteral(" in \"\""), QString());  // an empty plugin folder says nothing
        const std::string line = "cannot open the window: the Qt platform \"" + g_platform.toStdString() +
                                 "\" did not start (" + cause.trimmed().toStdString() + ")";
        LogBuilder(Logger::Warning) << "[Launch] " << line;
        std::fprintf(stderr, "quorvex: %s\n", line.c_str());
        std::fflush(stderr);
        ShutdownLogger();
        std::_Exit(2);  // inside the application object's making: nothing of it may run down
    }
    if (!platformMessage) {
        passOn(type, context, text);
        return;
    }
    g_held.push_back({type, context.file != nullptr ? context.file : "",
                      context.function != nullptr ? context.function : "",
                      context.category != nullptr ? context.category : "", context.line, text});
}

// The handler in place while the OpenGL probe runs, and the one it stands in for.
QtMessageHandler g_beforeProbe = nullptr;

void onOpenGLProbeMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text == QLatin1String("This plugin does not support createPlatformOpenGLContext!")) {
        return;
    }
    if (g_beforeProbe != nullptr) {
        g_beforeProbe(type, context, text);
    } else {
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().constData());
    }
}

}  // namespace

bool qtPlatformMakesOpenGLContexts() {
    g_beforeProbe = qInstallMessageHandler(onOpenGLProbeMessage);
    const bool made = QOpenGLContext().create();
    qInstallMessageHandler(g_beforeProbe);
    g_beforeProbe = nullptr;
    return made;
}

QByteArray chosenQtPlatform(int argc, char** argv) {
    const char* option = qtOptionValue(argc, argv, "platform");
    return option != nullptr ? QByteArray(option) : qgetenv("QT_QPA_PLATFORM");
}

bool windowDisplayReachable(int argc, char** argv) {
    const QByteArray platform = chosenQtPlatform(argc, argv);
    // "xcb" or "xcb:<options>"; a list ("xcb;offscreen") lets Qt fall back by itself.
    if (platform.split(':').first().trimmed() != "xcb" || platform.contains(';')) return true;
    xcb_connection_t* connection = xcb_connect(qtOptionValue(argc, argv, "display"), nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

WindowPlatformStart::WindowPlatformStart(const QByteArray& platform) {
    g_platform = platform;
    g_held.clear();
    g_previousHandler = qInstallMessageHandler(onPlatformStartMessage);
}

WindowPlatformStart::~WindowPlatformStart() {
    qInstallMessageHandler(g_previousHandler);
    for (const HeldMessage& held : g_held) {
        const QMessageLogContext context(held.file.c_str(), held.line, held.function.c_str(), held.category.c_str());
        passOn(held.type, context, held.text);
    }
    g_held.clear();
}

}  // namespace quorvex::app
