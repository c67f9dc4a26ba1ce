// libFuzzer target for the message a later launch sends the running instance: any bytes may
// arrive; refusals are fine, crashes and unbounded allocations are not.
//
// The first byte picks where the rest is split: the reader sees the first part, then (when that
// was incomplete) the rest too, through a sequential device as a socket delivers it. A message
// read in two steps must equal the one read at once, and a list read must read back the same
// after being written again.
#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "main/single_instance_message.h"

namespace {

using quorvex::app::parseSingleInstanceMessage;
using quorvex::app::SingleInstanceReadOutcome;

// Bytes that arrive in parts and are read once, like a local socket's.
class ArrivingBytes final : public QIODevice {
public:
    ArrivingBytes() { open(QIODevice::ReadOnly); }
    void arrive(const QByteArray& bytes) { pending_.append(bytes); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return pending_.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = std::min<qint64>(maxSize, pending_.size());
        std::memcpy(data, pending_.constData(), static_cast<size_t>(n));
        pending_.remove(0, n);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray pending_;
};

struct Reading {
    SingleInstanceReadOutcome outcome = SingleInstanceReadOutcome::Incomplete;
    QStringList files;
};

Reading readInTwoParts(const QByteArray& bytes, qsizetype split) {
    ArrivingBytes device;
    device.arrive(bytes.left(split));
    Reading reading;
    reading.outcome = parseSingleInstanceMessage(device, reading.files);
    if (reading.outcome != SingleInstanceReadOutcome::Incomplete || split == bytes.size())
        return reading;
    device.arrive(bytes.mid(split));
    reading.files.clear();
    reading.outcome = parseSingleInstanceMessage(device, reading.files);
    return reading;
}

Reading readWhole(const QByteArray& bytes) { return readInTwoParts(bytes, bytes.size()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArray message(reinterpret_cast<const char*>(data + 1),
                             static_cast<qsizetype>(size - 1));
    const qsizetype split = message.size() * data[0] / 255;

    const Reading whole = readWhole(message);
    const Reading parts = readInTwoParts(message, split);
    // Both see the same leading count; only the size cap, which a part may stay under, differs.
    const bool underCap = message.size() <= quorvex::app::kMaxSingleInstanceMessageBytes;
    if (underCap && (whole.outcome != parts.outcome || whole.files != parts.files)) std::abort();

    if (whole.outcome == SingleInstanceReadOutcome::Complete) {
        QByteArray written;
        QDataStream out(&written, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_6);
        out << whole.files;
        const Reading again = readWhole(written);
        if (again.outcome != SingleInstanceReadOutcome::Complete || again.files != whole.files)
            std::abort();
    }
    return 0;
}
