/*
 * Produces clip ids as random UUID text through Qt's QUuid.
 */
#include "core/file/clip_id.h"

#include <QUuid>

namespace quorvex::core {

std::string GenerateClipId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

}  // namespace quorvex::core
