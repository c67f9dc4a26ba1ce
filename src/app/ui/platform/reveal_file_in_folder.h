// Shows a file or folder in the desktop's file manager with the item selected: the freedesktop
// file-manager service over the session bus (org.freedesktop.FileManager1.ShowItems), and when
// no file manager answers there, the enclosing folder opened by the desktop's default handler.
// No process is started by the program itself and no command line is ever built from the path.
#pragma once

#include <QString>
#include <functional>

class QDBusMessage;
class QUrl;

namespace quorvex::app::ui {

// The two ways a reveal reaches the desktop; tests substitute their own.
class RevealChannel {
public:
    virtual ~RevealChannel() = default;
    // Sends a method call on the session bus. answered runs on the GUI thread, possibly before
    // send returns, with true when the callee replied without error.
    virtual void send(const QDBusMessage& call, std::function<void(bool answered)> answered) = 0;
    // Opens a folder with the desktop's default handler.
    virtual void openFolder(const QUrl& folder) = 0;
};

// The session bus and QDesktopServices.
RevealChannel& desktopRevealChannel();

// Reveals the item at path when it exists; an empty or missing path does nothing and reports
// nothing. Returns at once; the file manager opens on its own time. The channel must outlive
// its answer.
void RevealFileInFolder(const QString& path);
void RevealFileInFolder(const QString& path, RevealChannel& channel);

}  // namespace quorvex::app::ui
