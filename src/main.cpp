// Entry of the Plovix client. The program's own options are --help and
// --version; every other argument goes to the application object, which
// takes Qt's own (-platform, -display, ...).
#include "app/AppPaths.h"
#include "app/ClientApp.h"
#include "app/CommandLine.h"
#include "app/DisplayScale.h"
#include "app/SharedFunctions.h"
#include "platform/OpenGLBackend.h"
#include "platform/QtPlatform.h"
#include "platform/ScreenMeasure.h"

#include <QApplication>
#include <QDebug>
#include <QScreen>
#include <QStringList>
#include <cstdio>
#include <vector>

#include <malloc.h>

// The screens as Qt reports them: from the X server directly where that
// gives the same, else from a throw-away application object (a second one
// in the process costs a noticeable part of the start-up).
static bool MeasureWithQt(int argc, char* argv[], Platform::ScreenMeasure* out)
{
    // Qt takes the options it knows out of the vector it is given: the real
    // application object must see them too.
    int count = argc;
    std::vector<char*> arguments(argv, argv + argc + 1);
    QApplication measure(count, arguments.data());
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return false;
    const QList<QScreen*> screens = QGuiApplication::screens();
    out->primary = qMax(0, screens.indexOf(primary));
    for (QScreen* screen : screens)
        out->screens << screen->geometry();
    out->logicalDpi = primary->logicalDotsPerInch();
    out->physicalSize = primary->physicalSize();
    out->devicePixelRatio = primary->devicePixelRatio();
    return true;
}

// Returns the scale text for the primary screen, whether its logical DPI is
// above 96 and how many screens there are.
static QString MeasureScale(int argc, char* argv[], bool choosesScreen, bool* highDpi, int* screenCount)
{
    Platform::ScreenMeasure m;
    const bool measured = (!choosesScreen && Platform::MeasureX11Screens(&m)) || MeasureWithQt(argc, argv, &m);
    if (!measured) {
        qWarning() << "[ERROR] no screen found, the display scale stays 1.0";
        *highDpi = false;
        return QStringLiteral("1.0");
    }
    // As QScreen computes them.
    const QSize size = m.screens.at(m.primary).size();
    const qreal physicalX = size.width() / m.physicalSize.width() * qreal(25.4);
    const qreal physical
        = ((size.height() / m.physicalSize.height()) + (size.width() / m.physicalSize.width())) * qreal(25.4 * 0.5);
    qDebug() << "devicePixelRatio" << m.devicePixelRatio << "physicalDotsPerInchX:" << physicalX
             << "logicalDotsPerInch:" << m.logicalDpi << "physicalDotsPerInch:" << physical;
    const int dpi = int(m.logicalDpi);
    *screenCount = m.screens.size();
    for (int i = 0; i < m.screens.size(); ++i) {
        const QRect g = m.screens.at(i);
        qDebug() << qPrintable(QString::asprintf("screen %d, width %d, height %d", i, g.width(), g.height()));
    }
    *highDpi = dpi > 96;
    return DisplayScale::StepDown(DisplayScale::ChooseText(dpi), size);
}

int main(int argc, char* argv[])
{
    // The secrets the process handles are known, and hidden from what it
    // writes out, until the very end of main.
    const std::shared_ptr<SecretStore> secrets = HoldSecrets();
    // The process's allocator policy, set once here. glibc otherwise raises
    // its threshold for mapping a block to the size of the largest mapped
    // block freed (a lesson's video encoder frees one of 7 MB): from then
    // on blocks up to that size stay in the threads' heaps, and every
    // lesson leaves some there. A fixed threshold keeps the rule the same
    // from the first lesson to the last, and leaving a room gives the
    // freed pages back (MainWindow::OnExit).
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    AppPaths::ApplyIdentity();
    const CommandLine::Request request = CommandLine::Parse(argc, argv);
    if (request.help || request.version)
        return CommandLine::Answer(request, argc, argv);
    const QtPlatform::Choice platform = QtPlatform::PreferX11OnWayland(argc, argv);
    const QString missing = Platform::MissingX11Display(request.platform, request.display);
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "plovix: cannot start: %s\n", missing.toLocal8Bit().constData());
        return 1;
    }
    bool highDpi = false;
    int screenCount = 1;
    const QString scale = MeasureScale(argc, argv, request.choosesScreen, &highDpi, &screenCount);
    if (highDpi) {
        QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
        // The factor is given per screen rather than as "QT_SCALE_FACTOR":
        // X11 already sizes point fonts by the screen's DPI, and only a
        // per-screen factor takes that DPI back to 96, so text is scaled
        // once like everything else instead of twice.
        QStringList factors;
        for (int i = 0; i < qMax(1, screenCount); ++i)
            factors << scale;
        qputenv("QT_SCREEN_SCALE_FACTORS", factors.join(QLatin1Char(';')).toUtf8());
    }

    // The media player's OpenGL picture keeps its context (and the playing
    // video) when its window goes full screen and back; the shared context
    // itself waits for the first picture.
    OpenGLBackend::ReserveSharedContext();
    QApplication app(argc, argv);
    Platform::ReleaseX11Screens();
    platform.Restore();
    int code = 0;
    {
        ClientApp client;
        client.Start(scale);
        code = QApplication::exec();
        client.Stop();
    }
    OpenGLBackend::ReleaseSharedContext();
    return code;
}
