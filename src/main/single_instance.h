// One GUI instance per user. A launch first tries the running instance's local socket; when one
// answers it hands over its files and the launch ends. Otherwise it listens, and every later
// launch's list of paths reaches the main window. The socket lives in the user's runtime folder
// and only this user may connect; the message is read by parseSingleInstanceMessage.
#pragma once

#include <QString>
#include <QStringList>

#include "main/single_instance_message.h"

class QLocalServer;
class QLocalSocket;

namespace quorvex::app {

namespace ui {
class MainWindow;
}

// "QUORVEX_Vado_Single_Instance_" + USER, else USERNAME, else "Default".
QString singleInstanceServerName();
// The socket's full path: the user's runtime folder + "/" + the server name.
QString singleInstanceSocketPath();

// Tries the running instance for 500 ms. When it answers: collects file-open events for 250 ms,
// adds their paths to filesToOpen, sends the list and returns true (this launch then exits 0).
bool handOverToRunningInstance(QLocalSocket& socket, QStringList& filesToOpen);

// Listens as the primary instance (user access only, a stale socket removed first). A failure is
// logged as a warning and returned.
bool startSingleInstanceServer(QLocalServer& server);

// Each connection's list goes to window->openFilesFromOS and brings the window forward.
void connectSingleInstanceServer(QLocalServer& server, ui::MainWindow* window);

}  // namespace quorvex::app
