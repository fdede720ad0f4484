/*
 * Draws a thin rounded track and, over it, either a block that sweeps across it once a second or a
 * fill in proportion to the value. A property animation writes the delegate's offset from 0 to 1
 * in endless one-second loops; each write schedules a repaint, and paintEvent reads the offset
 * back to place the block. Showing the bar starts or resumes the animation, and hiding it pauses
 * it. Colors come from the theme's named colors until either setter runs; from then on each getter
 * returns its own color where one was set and valid, and the theme's otherwise.
 */
#include "QtMaterialProgress.h"

#include "widgets/QtMaterialStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

QtMaterialProgressDelegate::QtMaterialProgressDelegate(QtMaterialProgress* parent)
    : QObject(parent)
    , m_bar(parent)
{ }

void QtMaterialProgressDelegate::setOffset(qreal offset)
{
    m_offset = offset;
    // Called by the animation on every frame; update only schedules a repaint, so several writes
    // before the next paint cost one paint.
    m_bar->update();
}

QtMaterialProgress::QtMaterialProgress(QWidget* parent)
    : QProgressBar(parent)
    , m_delegate(new QtMaterialProgressDelegate(this))
    , m_slide(new QPropertyAnimation(this))
{
    m_slide->setPropertyName("offset");
    m_slide->setTargetObject(m_delegate);
    m_slide->setStartValue(0);
    m_slide->setEndValue(1);
    // One pass of 1000 ms repeated without end (loop count -1), so the block crosses the track
    // once a second.
    m_slide->setDuration(1000);
    m_slide->setLoopCount(-1);
}

// The slide runs only while the bar is seen: a hidden one would wake the
// program sixty times a second for nothing, for as long as it runs.
void QtMaterialProgress::showEvent(QShowEvent* event)
{
    QProgressBar::showEvent(event);
    // A bar hidden mid-slide carries on from where it was paused; on the first show the animation
    // is still stopped and starts from offset 0.
    if (m_slide->state() == QAbstractAnimation::Paused)
        m_slide->resume();
    else if (m_slide->state() == QAbstractAnimation::Stopped)
        m_slide->start();
}

void QtMaterialProgress::hideEvent(QHideEvent* event)
{
    QProgressBar::hideEvent(event);
    // Only a running animation is paused, so a hide before any show leaves it stopped and the next
    // show starts it.
    if (m_slide->state() == QAbstractAnimation::Running)
        m_slide->pause();
}

void QtMaterialProgress::setProgressColor(const QColor& color)
{
    m_progressColor = color;
    // Setting either color ends theme following for both colors, not just this one.
    m_followTheme = false;
    update();
}

QColor QtMaterialProgress::progressColor() const
{
    if (!m_followTheme && m_progressColor.isValid())
        return m_progressColor;
    return QtMaterialStyle::instance().colorFor(QStringLiteral("primary1"));
}

void QtMaterialProgress::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    m_followTheme = false;
    update();
}

QColor QtMaterialProgress::backgroundColor() const
{
    if (!m_followTheme && m_backgroundColor.isValid())
        return m_backgroundColor;
    return QtMaterialStyle::instance().colorFor(QStringLiteral("border"));
}

void QtMaterialProgress::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled bar draws only the track, in the theme's disabled color, with neither fill nor
    // block.
    const bool disabled = testAttribute(Qt::WA_Disabled);
    painter.setBrush(disabled ? QtMaterialStyle::instance().colorFor(QStringLiteral("disabled")) : backgroundColor());
    painter.setPen(Qt::NoPen);
    QPainterPath track;
    // A 6 px track, vertically centred, with 3 px corner radius, making a full pill; for a height
    // of 20 it spans y 7 to 13.
    track.addRoundedRect(0, height() / 2 - 3, width(), 6, 3, 3);
    // The clip lets the full-height rectangles below show only inside the pill, so neither
    // background nor block needs rounding of its own.
    painter.setClipPath(track);
    painter.drawRect(rect());
    if (disabled)
        return;
    painter.setBrush(progressColor());
    if (m_progressType == Indeterminate) {
        // The block is one width wide and moves from x = -width at offset 0 to x = +width at
        // offset 1; for width 200 at offset 0.25 it starts at -100 and covers 0 to 100.
        painter.drawRect(int(width() * m_delegate->offset() * 2 - width()), 0, width(), height());
    } else if (maximum() > minimum()) {
        // Computed in 64 bits so the value span times the width cannot overflow an int; for range
        // 0..50, value 20 and width 200 it is 20 * 200 / 50 = 80 px. An empty or inverted range
        // draws no fill, which avoids dividing by zero.
        const qint64 filled = qint64(value() - minimum()) * width() / (maximum() - minimum());
        painter.drawRect(0, 0, int(filled), height());
    }
}
