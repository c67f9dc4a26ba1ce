// What the tests that draw with OpenGL share: the program's default surface format.
#pragma once

#include <QColorSpace>
#include <QSurfaceFormat>

namespace quorvex::test {

// OpenGL 4.1 core, no vsync, sRGB: the format the program sets before any window exists.
inline void useCoreProfileByDefault() {
    QSurfaceFormat format;
    format.setVersion(4, 1);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setSwapInterval(0);
    format.setColorSpace(QColorSpace::SRgb);
    QSurfaceFormat::setDefaultFormat(format);
}

}  // namespace quorvex::test
