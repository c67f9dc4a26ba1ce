// The message a later launch sends the running instance: one QStringList (QDataStream, Qt 5.6
// format) of at most kMaxSingleInstanceMessageBytes. The running instance, having read it whole,
// offers to take it (kSingleInstanceOffer) and takes it only when the launch answers
// kSingleInstanceGo: a launch that gave up meanwhile has ended the connection, and its list is
// dropped. Once the import has dealt with every path of a list taken, the instance answers
// kSingleInstanceTakenReply. One that is closing drops the connection unanswered.
#pragma once

#include <QStringList>
#include <QtGlobal>

class QIODevice;

namespace quorvex::app {

inline constexpr qint64 kMaxSingleInstanceMessageBytes = 1 << 20;
// ASCII ENQ, from the running instance.
inline constexpr char kSingleInstanceOffer = '\x05';
// ASCII SYN, from the launch: the offer stands.
inline constexpr char kSingleInstanceGo = '\x16';
// ASCII ACK, from the running instance.
inline constexpr char kSingleInstanceTakenReply = '\x06';

enum class SingleInstanceReadOutcome { Incomplete, Complete, Oversized, Corrupt };

// Reads one message from what the device holds. Incomplete consumes nothing, so a later call
// with more data starts over. Oversized (over the size cap, or claiming more strings than the
// cap could hold) and Corrupt mean the sender is to be dropped.
SingleInstanceReadOutcome parseSingleInstanceMessage(QIODevice& device, QStringList& files);

}  // namespace quorvex::app
