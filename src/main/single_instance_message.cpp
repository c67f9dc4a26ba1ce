#include "main/single_instance_message.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace quorvex::app {

SingleInstanceReadOutcome parseSingleInstanceMessage(QIODevice& device, QStringList& files) {
    const qint64 available = device.bytesAvailable();
    if (available > kMaxSingleInstanceMessageBytes) return SingleInstanceReadOutcome::Oversized;
    if (available >= 4) {
        char head[4];
        device.peek(head, 4);
        const quint32 count = qFromBigEndian<quint32>(head);
        // Every string takes at least its 4-byte length.
        if (count > static_cast<quint32>(kMaxSingleInstanceMessageBytes / 4)) {
            return SingleInstanceReadOutcome::Oversized;
        }
    }
    QDataStream in(&device);
    in.setVersion(QDataStream::Qt_5_6);
    in.startTransaction();
    in >> files;
    if (in.commitTransaction()) return SingleInstanceReadOutcome::Complete;
    // Only running out of bytes rolls the read back; corrupt data (a string of an odd byte
    // length) has been consumed, and what follows it cannot be read as a message.
    return in.status() == QDataStream::ReadPastEnd ? SingleInstanceReadOutcome::Incomplete
                                                   : SingleInstanceReadOutcome::Corrupt;
}

}  // namespace quorvex::app
