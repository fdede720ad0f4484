// The player window's state shown to the user: start and stop of play,
// position and time label, status and buffering in the title, volume, the
// control bar and cursor, and full screen.
#include "AvPlayer.h"

#include "PlayerMessage.h"
#include "QWidgetFullSrc.h"
#include "Slider.h"
#include "av/AVPlayer.h"
#include "av/AudioOutput.h"
#include "av/VideoRenderer.h"

#include <QAction>
#include <QDebug>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <limits>

namespace {
constexpr qint64 kHourMs = 3600 * 1000;
constexpr double kVolumeStep = 0.04;
constexpr int kControlBarHideMs = 3000;
} // namespace

QString AvPlayer::FormatTime(qint64 ms, bool withHours)
{
    // Negative times show as zero. With hours the minutes wrap at 60, so 3725000 ms gives
    // "1:02:05". Without hours they do not wrap, so the same time gives "62:05".
    const qint64 seconds = qMax<qint64>(0, ms) / 1000;
    const QString minutesSeconds = QStringLiteral("%1:%2")
                                       .arg(withHours ? (seconds / 60) % 60 : seconds / 60, 2, 10, QLatin1Char('0'))
                                       .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return withHours ? QString::number(seconds / 3600) + QLatin1Char(':') + minutesSeconds : minutesSeconds;
}

qint64 AvPlayer::LengthMs() const
{
    // A stop position of zero or less means the player has no length yet. The list's duration in
    // seconds is used instead, and 1000LL keeps the product in 64 bits.
    const qint64 reported = player != nullptr ? player->mediaStopPosition() : 0;
    return reported > 0 ? reported : qMax(0, durationSeconds) * 1000LL;
}

void AvPlayer::resetTimeLabel()
{
    // Uses only the list's duration, not the player's length. For 4000 seconds the label reads
    // "0:00:00/1:06:40".
    const qint64 length = qMax(0, durationSeconds) * 1000LL;
    const bool hours = length >= kHourMs;
    timeLabel->setText(FormatTime(0, hours) + QLatin1Char('/') + FormatTime(length, hours));
}

void AvPlayer::setDuration(int seconds)
{
    // The label is refreshed only once setupUi has built it. Before that, only the value is kept.
    durationSeconds = seconds;
    if (timeLabel != nullptr)
        resetTimeLabel();
}

void AvPlayer::onStartPlay()
{
    // For a video, an empty region of interest lets the renderer show the whole frame again.
    if (mediaType == 2) {
        if (plxav::VideoRenderer* shown = GetRenderer())
            shown->setRegionOfInterest(QRectF());
    }
    filePath = player->file();
    title = TitleOf(filePath);
    setWindowTitle(title);
    setPlayButtonImage(true);
    // The slider counts milliseconds. Its maximum is clamped to the largest int because the slider
    // holds an int.
    timeSlider->setMinimum(static_cast<int>(player->mediaStartPosition()));
    timeSlider->setMaximum(static_cast<int>(qMin<qint64>(LengthMs(), std::numeric_limits<int>::max())));
    timeSlider->setValue(0);
    // Only a controller gets a slider that seeks. For everyone else it stays as onStopPlay left
    // it, disabled with an empty range.
    if (CanControlMedia())
        timeSlider->setEnabled(player->isSeekable());
    setVolume();
    // A value of 0 means the mouse is not in the bar's band. mouseMoveEvent moves it to 1 on
    // entering the band and back to 0 on leaving.
    showControl = 0;
    QTimer::singleShot(kControlBarHideMs, this, &AvPlayer::tryHideControlBar);
    initAudioTrackMenu();
    updateRepeatEditors();
    // Only one cursor timer runs at a time. timerEvent matches events by this id.
    if (cursorTimer != 0)
        killTimer(cursorTimer);
    cursorTimer = startTimer(kControlBarHideMs, Qt::CoarseTimer);
    updateChannelMenu();
    // Passing true means nothing is announced. seek clears roomAtStart, so this catch-up seek
    // happens once per start.
    if (roomAtStart)
        seek(roomAtStart->Now(), true);
}

void AvPlayer::onStopPlay()
{
    // The decoder priority is applied again on every stop, even when a repeat continues.
    applyDecoderPriority();
    const int repeated = player->currentRepeat();
    // While repeats remain, the player starts the range again by itself, so the bar and range are
    // kept. For example, with repeat 3 and current repeat 1 it returns here.
    if (repeated >= 0 && repeated < player->repeat())
        return;
    applyPlayConfig();
    setPlayButtonImage(false);
    timeSlider->setValue(0);
    qDebug() << ">>>>>>>>>>>>>>disable slider";
    timeSlider->setDisabled(true);
    timeSlider->setRange(0, 0);
    resetTimeLabel();
    unsetCursor();
    tryShowControlBar();
    {
        // Only the check and the editors: the player is reset just below.
        const QSignalBlocker quiet(repeatEnableAction);
        repeatEnableAction->setChecked(false);
    }
    // The repeat panel stays disabled until repeat is enabled again from the menu.
    repeatWidgetAction->defaultWidget()->setEnabled(false);
    repeatMax = 0;
    // The next file plays whole and once, whatever the last one's repeat settings were.
    player->setRepeat(0);
    player->setTimeRange(0, std::numeric_limits<qint64>::max());
    if (cursorTimer != 0) {
        killTimer(cursorTimer);
        cursorTimer = 0;
    }
}

void AvPlayer::onPaused(bool p)
{
    if (p)
        qDebug("start pausing...");
    else
        qDebug("stop pausing...");
    setPlayButtonImage(!p);
}

void AvPlayer::onPositionChange(qlonglong pos)
{
    // While the user drags the slider, playback does not move it, so the drag is not overridden.
    if (player->isSeekable() && !timeSlider->isSliderDown())
        timeSlider->setValue(static_cast<int>(pos));
    const qint64 length = LengthMs();
    const bool hours = length >= kHourMs;
    timeLabel->setText(FormatTime(pos, hours) + QLatin1Char('/') + FormatTime(length, hours));
}

void AvPlayer::onSpeedChange(double speed)
{
    // Two decimals, padded with zeros to four characters, so a speed of 0.5 shows as "0.50".
    speedLabel->setText(QStringLiteral("%1").arg(speed, 4, 'f', 2, QLatin1Char('0')));
}

void AvPlayer::onMediaStatusChanged()
{
    // Only the player's own status signal is handled.
    if (sender() != player) {
        qWarning() << "invalid sender() " << sender();
        return;
    }
    QString status;
    switch (player->mediaStatus()) {
    case plxav::NoMedia:
        status = QStringLiteral("No media");
        break;
    case plxav::LoadingMedia:
        status = QStringLiteral("Loading...");
        break;
    case plxav::LoadedMedia:
        status = QStringLiteral("Loaded");
        break;
    case plxav::StalledMedia:
        status = QStringLiteral("Stalled");
        break;
    case plxav::BufferingMedia:
        status = QStringLiteral("Buffering...");
        break;
    case plxav::BufferedMedia:
        status = QStringLiteral("Buffered");
        break;
    case plxav::InvalidMedia:
        status = QStringLiteral("Invalid meida");
        break;
    default:
        // Any other status runs the stop handling and leaves the status empty. The title then
        // starts with a space.
        onStopPlay();
        break;
    }
    qDebug() << "status changed " << status;
    setWindowTitle(status + QLatin1Char(' ') + title);
}

void AvPlayer::onBufferProgress(double percent)
{
    // Bytes per second, scaled in steps of 1024. For example, 3500000 B/s shows as "   3.3M/s".
    const double speed = static_cast<double>(player->bufferSpeed());
    QString text;
    if (speed > 1024.0 * 1024.0 * 1024.0)
        text = QStringLiteral("%1G/s").arg(speed / (1024.0 * 1024.0 * 1024.0), 6, 'f', 1);
    else if (speed > 1024.0 * 1024.0)
        text = QStringLiteral("%1M/s").arg(speed / (1024.0 * 1024.0), 6, 'f', 1);
    else if (speed > 1024.0)
        text = QStringLiteral("%1K/s").arg(speed / 1024.0, 6, 'f', 1);
    else
        text = QStringLiteral("%1B/s").arg(speed, 6, 'f', 1);
    // percent is a fraction, so 0.425 shows as " 42.5%".
    setWindowTitle(QStringLiteral("Buffering... %1% @%2 ").arg(percent * 100.0, 5, 'f', 1).arg(text) + title);
}

void AvPlayer::handleError(const plxav::AVError& e)
{
    PlayerMessage::Show(this, QMessageBox::Warning, tr("Player error"), e.string());
}

// ---- volume

void AvPlayer::setVolume()
{
    plxav::AudioOutput* output = player != nullptr ? player->audio() : nullptr;
    if (output == nullptr)
        return;
    const int value = volumeSlider->value();
    // The output is written only when the slider is more than one step from the current volume. A
    // volume of 0.5 reads as step 12, so slider values 11 to 13 change nothing, while slider 20
    // sets 0.8. This stops syncVolumeUi and setVolume from driving each other in a loop.
    if (qAbs(static_cast<int>(output->volume() / kVolumeStep) - value) > 1)
        output->setVolume(value * kVolumeStep);
}

void AvPlayer::syncVolumeUi(double value)
{
    // Converts a reported volume back to slider steps, for example 0.8 becomes 20. The slider is
    // set only on a change, so it does not emit a value it already has.
    const int position = static_cast<int>(value / kVolumeStep);
    if (position != volumeSlider->value())
        volumeSlider->setValue(position);
}

void AvPlayer::showHideVolumeBar()
{
    // Each call flips the volume slider between shown and hidden.
    volumeSlider->setVisible(volumeSlider->isHidden());
}

// ---- control bar and cursor

void AvPlayer::mouseMoveEvent(QMouseEvent* event)
{
    unsetCursor();
    // The band is the control bar's height plus the time slider's, measured up from the bottom.
    // Entering it shows the bar once. Leaving it schedules a hide attempt.
    if (event->y() > height() - controlBar->height() - timeSlider->height()) {
        if (showControl == 0) {
            showControl = 1;
            tryShowControlBar();
        }
    } else if (showControl == 1) {
        showControl = 0;
        QTimer::singleShot(kControlBarHideMs, this, &AvPlayer::tryHideControlBar);
    }
    QWidget::mouseMoveEvent(event);
}

void AvPlayer::tryShowControlBar()
{
    unsetCursor();
    if (timeSlider->isHidden())
        timeSlider->show();
    if (controlBar->isHidden())
        controlBar->show();
}

void AvPlayer::tryHideControlBar()
{ }
void AvPlayer::showNextOSD()
{ }
void AvPlayer::showInfo()
{ }
void AvPlayer::onTimeSliderHover(int, int)
{ }
void AvPlayer::onTimeSliderLeave()
{ }

void AvPlayer::timerEvent(QTimerEvent* event)
{
    // The cursor is blanked only when this timer fires while the bar is hidden. Any mouse move
    // restores it.
    if (event->timerId() == cursorTimer && controlBar->isHidden())
        setCursor(Qt::BlankCursor);
}

void AvPlayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

// ---- full screen

QWidget* AvPlayer::GetFullScreenWindow() const
{
    return fullScreenWindow;
}

void AvPlayer::playFullScreen()
{
    // The first call enters full screen. The next call, or Esc through pressEsc, leaves it.
    if (fullScreenWindow == nullptr) {
        // The screen is read while the player is still in its panel, before it is reparented.
        const QRect screenRect = screen() != nullptr ? screen()->geometry() : QRect();
        qDebug() << "screenRect" << screenRect.width() << screenRect.height();
        fullScreenWindow = new QWidgetFullSrc();
        fullScreenWindow->setWindowTitle(QStringLiteral("Player"));
        connect(fullScreenWindow, &QWidgetFullSrc::pressEsc, this, &AvPlayer::playFullScreen);
        fullScreenWindow->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        // The window's layout keeps the player filling it whatever size the
        // screen gives it. The player goes in first: a window resized for
        // its new content after going full screen would leave full screen.
        auto* layout = new QVBoxLayout(fullScreenWindow);
        layout->setContentsMargins(0, 0, 0, 0);
        // From here the player belongs to the full screen window and is deleted with it unless
        // moved out first.
        setParent(fullScreenWindow);
        layout->addWidget(this);
        // The screen's size also where no window manager makes the window
        // full screen.
        if (!screenRect.isEmpty())
            fullScreenWindow->setGeometry(screenRect);
        fullScreenWindow->showFullScreen();
        resize(fullScreenWindow->size());
        move(0, 0);
        if (fullScreenButton != nullptr)
            fullScreenButton->setStyleSheet(ButtonStyle(QStringLiteral(":/resource/qtAvPlayer/x1/restore.png")));
        show();
        fullScreenWindow->activateWindow();
        fullScreenWindow->setFocus();
        return;
    }
    // Leaving returns the player to its panel and sizes it to fill the panel again.
    leaveFullScreen();
    if (!parentPanel.isNull()) {
        resize(parentPanel->size());
        move(0, 0);
    }
    if (fullScreenButton != nullptr)
        fullScreenButton->setStyleSheet(ButtonStyle(QStringLiteral(":/resource/qtAvPlayer/x1/fullscree.png")));
    show();
}

void AvPlayer::leaveFullScreen()
{
    if (fullScreenWindow == nullptr)
        return;
    // The player is reparented before the window is deleted, because deleting the window deletes
    // its children. A player whose parent has already changed is left where it is.
    if (parentWidget() == fullScreenWindow)
        setParent(parentPanel.data());
    delete fullScreenWindow;
    fullScreenWindow = nullptr;
}

void AvPlayer::handleFullscreenChange()
{
    if (QWidget* shown = rendererWidget.data()) {
        // Two resizes make sure the renderer's widget gets a resize event even when the size has
        // not changed.
        shown->resize(size() + QSize(1, 1));
        shown->resize(size());
    }
    tryShowControlBar();
    // The bar is shown after the change and a hide attempt follows after the same delay used at
    // start.
    QTimer::singleShot(kControlBarHideMs, this, &AvPlayer::tryHideControlBar);
}
