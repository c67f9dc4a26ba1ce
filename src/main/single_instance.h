// One GUI instance per user. A launch first tries the running instance's local socket; when that
// window says it listed the files, the launch ends. Otherwise it becomes the running instance: it
// listens, and every later launch's list of paths is offered back to it; once the launch says go,
// the list reaches the main window, which answers once its import has dealt with them. A launch
// that gave up before its go (a signal, its wait ran out) has ended the connection, and the window
// never opens its list. A window whose close is accepted stops listening and answers nothing
// more; a launch that meets it waits for it to end (it holds the SingleInstanceLock until then) and
// opens its own. The socket lives in the user's runtime folder and only this user may connect; the
// message is read by parseSingleInstanceMessage.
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

class SingleInstanceLock;

// "QUORVEX_Vado_Single_Instance_" + USER, else USERNAME, else "Default".
QString singleInstanceServerName();
// The socket's full path: the user's runtime folder + "/" + the server name.
QString singleInstanceSocketPath();

// The lock file beside the socket.
QString singleInstanceLockPath();

// How long a launch waits for the running window to take its files or to end. The test suite
// shortens it with QUORVEX_TEST_HAND_OVER_WAIT_MS (milliseconds).
inline constexpr int kWaitForRunningWindowMs = 60000;

enum class HandOverOutcome {
    HandedOver,     // the running window took the files and listed them: this launch ends (exit 0)
    BecomePrimary,  // no window runs (any more): this launch holds the lock and opens its own
    NotTaken,       // the wait for the running window ran out or a signal ended it: the files are not its
};

// Tries the running instance for 500 ms. When it answers: collects file-open events for 250 ms
// (once), adds their paths to filesToOpen, sends the list and waits for the window to offer to
// take it, then, said go, to list it. No window listening while the lock is held, or one that
// drops the connection unanswered (it is closing): the launch tries again every 100 ms until the
// window takes the files or the lock is free, for at most kWaitForRunningWindowMs; SIGINT or
// SIGTERM ends the wait. A launch that gives up says no go, so the window drops the list. After
// the go the files are the window's: neither the deadline nor a signal ends the wait for their
// listing (the signal is left for takeInterruption; a second one ends the process, as in any
// wait), only a dropped connection does, after which the launch goes on as above. NotTaken says
// why in whyNotTaken.
HandOverOutcome handOverToRunningInstance(QLocalSocket& socket, SingleInstanceLock& lock,
                                          QStringList& filesToOpen, QString& whyNotTaken);

// Listens as the primary instance (user access only, a stale socket removed first). A failure is
// logged as a warning and returned.
bool startSingleInstanceServer(QLocalServer& server);

// Each connection's list is offered back to its launch and, at its go, goes to
// window->openHandedOverFiles, which answers the launch once its import has dealt with them, and
// brings the window forward; a connection that ends before the go has its list dropped. Once the
// window's close is accepted the server stops listening and drops every connection not answered
// yet, offered or taken.
void connectSingleInstanceServer(QLocalServer& server, ui::MainWindow* window);

}  // namespace quorvex::app
