// Settings isolation for widget tests: the cases of one test program run in parallel processes
// that share one home folder, so a case that writes settings gives itself a store of its own.
#pragma once

#include <QSettings>
#include <QString>

#include "tests/support/temp_dir.h"

namespace quorvex::test {

// Every default-constructed QSettings of the test reads and writes a fresh store of its own.
class IsolatedSettings {
public:
    IsolatedSettings() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(folder_.path().string()));
    }
    const TempDir& folder() const { return folder_; }

private:
    TempDir folder_;
};

}  // namespace quorvex::test
