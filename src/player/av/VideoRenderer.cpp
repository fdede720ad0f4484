/*
 * Creates video renderers by id and checks whether each kind can draw on this machine, probing
 * OpenGL with a throwaway context and X11 for DRI without one. The aspect-ratio and
 * colour-adjustment setters store their values, then push them to the attached core as
 * asynchronous properties. Nothing is sent while no core is attached.
 */
#include "VideoRenderer.h"

#include "MpvCore.h"
#include "NativeWindowRenderer.h"
#include "OpenGLRenderer.h"
#include "SoftwareRenderer.h"

#include <QGuiApplication>
#include <QHash>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <X11/Xlib.h>

namespace plxav {

namespace {
// Whether an OpenGL context of the kind asked for by default (desktop or
// ES, as the player's start-up chose) can be made and used here; asked once
// per kind.
bool openGLWorks()
{
    // Without a QGuiApplication no context can be made, so OpenGL counts as unusable.
    if (QGuiApplication::instance() == nullptr)
        return false;
    // Cached per renderable type (desktop or ES), so a later change of default format is probed
    // again.
    static QHash<int, bool> works;
    const QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    const auto known = works.constFind(format.renderableType());
    if (known != works.cend())
        return known.value();
    QOpenGLContext context;
    context.setFormat(format);
    bool current = false;
    if (context.create()) {
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        // A context that is created but cannot be made current on an offscreen surface still
        // counts as not working.
        current = surface.isValid() && context.makeCurrent(&surface);
        if (current)
            context.doneCurrent();
    }
    works.insert(format.renderableType(), current);
    return current;
}

bool serverOffersDirectRendering()
{
    // Evaluated once per process with its own display connection, which is closed again; no
    // display gives false.
    static const bool offers = [] {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return false;
        int opcode = 0, event = 0, error = 0;
        // DRI3 is tried first and DRI2 only if it is absent; either one means direct rendering.
        const bool any = XQueryExtension(display, "DRI3", &opcode, &event, &error)
            || XQueryExtension(display, "DRI2", &opcode, &event, &error);
        XCloseDisplay(display);
        return any;
    }();
    return offers;
}
} // namespace

bool VideoRenderer::openGLDrawnBySoftware()
{
    const QByteArray software = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    // Any value but empty, "0" or "false" in any case (e.g. "1" or "TRUE") forces software.
    if (!software.isEmpty() && software != "0" && software.toLower() != "false")
        return true;
    // Only xcb is checked against the X server; other platforms count as hardware here.
    return QGuiApplication::platformName() == QLatin1String("xcb") && !serverOffersDirectRendering();
}

VideoRenderer* VideoRenderer::create(VideoRendererId id)
{
    switch (id) {
    case VideoRendererId_Widget:
        return new SoftwareRenderer();
    case VideoRendererId_OpenGLWidget:
    case VideoRendererId_GLWidget:
    case VideoRendererId_GLWidget2:
        return new OpenGLRenderer(id);
    case VideoRendererId_XV:
    case VideoRendererId_X11:
        return new NativeWindowRenderer(id);
    default:
        // Ids not listed, such as Direct2D or GDI, give null.
        return nullptr;
    }
}

bool VideoRenderer::isAvailable(VideoRendererId id)
{
    switch (id) {
    case VideoRendererId_Widget:
        return true;
    case VideoRendererId_OpenGLWidget:
    case VideoRendererId_GLWidget:
    case VideoRendererId_GLWidget2:
        return openGLWorks();
    case VideoRendererId_XV:
    case VideoRendererId_X11:
        return NativeWindowRenderer::displaySupports(id);
    default:
        return false;
    }
}

void VideoRenderer::setOutAspectRatioMode(OutAspectRatioMode mode)
{
    m_aspectMode = mode;
    applyAspectRatio();
}

bool VideoRenderer::setOutAspectRatio(qreal ratio)
{
    // Written as a negation so NaN is rejected too.
    if (!(ratio > 0.0 && ratio <= 10.0))
        return false;
    m_aspectRatio = ratio;
    applyAspectRatio();
    return true;
}

void VideoRenderer::applyAspectRatio()
{
    if (m_outputCore == nullptr)
        return;
    // Only the stretch mode turns keepaspect off.
    m_outputCore->setPropertyAsync("keepaspect", m_aspectMode != RendererAspectRatio);
    // Custom mode before any ratio is set (0.0) sends "-1", mpv's value for no override; 16/9 is
    // sent as "1.777778".
    const bool custom = m_aspectMode == CustomAspectRation && m_aspectRatio > 0.0;
    m_outputCore->setPropertyAsync(
        "video-aspect-override", custom ? QString::number(m_aspectRatio, 'f', 6) : QStringLiteral("-1"));
}

bool VideoRenderer::setAdjustment(int index, qreal value)
{
    if (!adjustsPicture())
        return false;
    // Clamped to -1..1; index comes from the four inline setters, 0 to 3.
    m_adjustment[index] = qBound<qreal>(-1.0, value, 1.0);
    applyAdjustments();
    return true;
}

void VideoRenderer::applyAdjustments()
{
    if (m_outputCore == nullptr || !adjustsPicture())
        return;
    static const char* const names[] = { "brightness", "contrast", "hue", "saturation" };
    for (int i = 0; i < 4; ++i)
        m_outputCore->setPropertyAsync(names[i], qRound(m_adjustment[i] * 100.0));
}

} // namespace plxav
