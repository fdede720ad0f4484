#pragma once

#include <QList>
#include <QRect>
#include <QSizeF>
#include <QString>

namespace Platform {

// What the GUI platform reports for the screens, as the display scale needs
// it before any application object exists.
struct ScreenMeasure {
    double logicalDpi = 96; // of the primary screen, as QScreen::logicalDotsPerInch()
    QSizeF physicalSize; // of the primary screen, in millimetres
    double devicePixelRatio = 1; // of the primary screen
    int primary = 0; // index into screens
    QList<QRect> screens;
};

// Reads the screens straight from the X server, the way Qt's X platform
// does, so that no throw-away application object is needed. False whenever
// that platform would not be the one in use or its reading could differ
// (another platform, arguments that may choose one, high-DPI scaling asked
// for by the environment, several X screens, no RandR monitors); the
// caller then asks Qt itself.
// The connection it reads on stays open until ReleaseX11Screens: an X
// server whose last client leaves resets itself and refuses connections
// meanwhile, so where the program is its only client (a server of its own,
// as under xvfb-run or xinit) the application object connecting next could
// fail and end the program.
bool MeasureX11Screens(ScreenMeasure* out);
// Closes that connection; called once the application object has its own.
void ReleaseX11Screens();

// Why Qt's X platform cannot start, asked before any application object
// exists (Qt ends the process with a core dump when its platform fails):
// empty when another platform is the one in use or the X display answers.
// platform and display are the values of -platform and -display, empty when
// not given. The connection that answered is held like the one above.
QString MissingX11Display(const QString& platform, const QString& display);

} // namespace Platform
