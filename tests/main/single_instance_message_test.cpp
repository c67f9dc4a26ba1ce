/*
 * Checks how parseSingleInstanceMessage classifies a serialized QStringList read from a device.
 * One test runs a table of whole, truncated, malformed and oversized messages; the other feeds a
 * message in two pieces through the same buffer.
 */
#include "main/single_instance_message.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDataStream>
#include <QtEndian>

namespace quorvex::app {
namespace {

QByteArray message(const QStringList& files) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_6);
    out << files;
    return bytes;
}

// Builds raw headers by hand in QDataStream's default big-endian order, for counts and lengths
// that message() would not produce.
QByteArray words(std::initializer_list<quint32> values) {
    QByteArray bytes;
    for (quint32 v : values) {
        char word[4];
        qToBigEndian(v, word);
        bytes.append(word, 4);
    }
    return bytes;
}

struct Case {
    const char* name;
    QByteArray bytes;
    SingleInstanceReadOutcome outcome;
    QStringList files;
};

TEST(SingleInstanceMessage, Outcomes) {
    const QStringList two = {QStringLiteral("/clips/A001.qvxc"),
                             QStringLiteral("/clips/caf\u00e9 B.qvxc")};
    // Strings travel as a four-byte length plus two-byte UTF-16 units, so a length of 3 cannot be
    // valid. A count of 0x40001 needs at least 1,048,580 bytes for the lengths alone, so the count
    // is enough to reject it.
    const Case cases[] = {
        {"two paths", message(two), SingleInstanceReadOutcome::Complete, two},
        {"empty list", message({}), SingleInstanceReadOutcome::Complete, {}},
        {"cut short", message(two).chopped(3), SingleInstanceReadOutcome::Incomplete, {}},
        {"string of odd byte length",
         words({1, 3}) + "abc",
         SingleInstanceReadOutcome::Corrupt,
         {}},
        {"more strings than the cap holds",
         words({0x40001}),
         SingleInstanceReadOutcome::Oversized,
         {}},
        {"over the size cap",
         message({QString(kMaxSingleInstanceMessageBytes / 2, QLatin1Char('x'))}),
         SingleInstanceReadOutcome::Oversized,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.bytes;
        QBuffer device(&bytes);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        QStringList files;
        EXPECT_EQ(parseSingleInstanceMessage(device, files), c.outcome);
        // The list is compared only on success; its contents after other outcomes are left
        // unchecked.
        if (c.outcome == SingleInstanceReadOutcome::Complete) {
            EXPECT_EQ(files, c.files);
        }
    }
}

TEST(SingleInstanceMessage, MessageInPiecesIsReadWholeOnceItArrives) {
    const QStringList files = {QStringLiteral("/clips/A001.qvxc")};
    const QByteArray whole = message(files);
    // Nine bytes cover the count, the string length and half of the first character.
    QByteArray arrived = whole.left(9);
    QBuffer device(&arrived);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    QStringList read;
    EXPECT_EQ(parseSingleInstanceMessage(device, read), SingleInstanceReadOutcome::Incomplete);
    // QBuffer reads from this same array, so the second call can succeed only if the first nine
    // bytes are still readable.
    arrived.append(whole.mid(9));
    EXPECT_EQ(parseSingleInstanceMessage(device, read), SingleInstanceReadOutcome::Complete);
    EXPECT_EQ(read, files);
}

}  // namespace
}  // namespace quorvex::app
