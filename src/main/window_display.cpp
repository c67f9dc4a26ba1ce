#include "main/window_display.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstring>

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

}  // namespace

bool windowDisplayReachable(int argc, char** argv) {
    const char* option = qtOptionValue(argc, argv, "platform");
    const QByteArray platform = option != nullptr ? QByteArray(option) : qgetenv("QT_QPA_PLATFORM");
    // "xcb" or "xcb:<options>"; a list ("xcb;offscreen") lets Qt fall back by itself.
    if (platform.split(':').first().trimmed() != "xcb" || platform.contains(';')) return true;
    xcb_connection_t* connection = xcb_connect(qtOptionValue(argc, argv, "display"), nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

}  // namespace quorvex::app
