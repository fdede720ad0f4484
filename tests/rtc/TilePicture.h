#pragma once

#include "rtc/PlayerItem.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>

// What the X server shows of a video tile: the generated camera's dim
// coloured picture, or the surface's own light grey and the black of a
// window not drawn yet.
namespace TilePicture {

// Most of the image is the generated camera's picture.
inline bool ShowsPicture(const QImage& image)
{
    int picture = 0;
    int all = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4, ++all) {
            const int grey = qGray(image.pixel(x, y));
            picture += grey > 40 && grey < 170 ? 1 : 0;
        }
    }
    return all > 0 && picture * 2 > all;
}

// The tile's video surface as drawn on the screen; null when the tile is
// not shown.
inline QImage Pixels(PlayerItem* tile)
{
    if (!tile || !tile->isVisible())
        return QImage();
    QWidget* surface = tile->GetVideoSurface();
    const QPoint at = surface->mapTo(surface->window(), QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(surface->window()->winId(), at.x(), at.y(), surface->width(), surface->height())
        .toImage();
}

} // namespace TilePicture
