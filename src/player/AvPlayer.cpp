/*
 * Plays one media file through plxav::AVPlayer inside a widget with its own control bar. mediaType
 * 2 gives the video layout, with a renderer, a full-screen button and dark styles, and 1 gives the
 * light audio bar with a close button. The constructor only builds the widgets; initPlayer creates
 * the player later from the event loop. A play or seek asked for before then is remembered and
 * replayed by processPendingActions when ready is emitted. Config signals push settings into the
 * player, and each handler checks for a null player because some can fire before initPlayer has
 * run.
 */
#include "AvPlayer.h"

#include "Config.h"
#include "PlayerMessage.h"
#include "QWidgetFullSrc.h"
#include "Slider.h"
#include "av/AVPlayer.h"
#include "av/AudioOutput.h"
#include "av/LibAVFilter.h"
#include "av/OpenGLRenderer.h"
#include "av/SubtitleFilter.h"
#include "av/VideoCapture.h"
#include "av/VideoDecoder.h"
#include "av/VideoRenderer.h"

#include <QAction>
#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char kVideoBarStyle[] = "#PLAYER_CONTROL{background:rgb(22,22,22);border:0px solid white;"
                              "color:rgb(255,255,255);font: 12px Microsoft YaHei;}";
const char kAudioBarStyle[] = "#PLAYER_CONTROL{background:rgb(235,235,237);border:0px solid white;"
                              "color:rgb(159,159,160);font: 12px Microsoft YaHei;}";
// %1: the add-page colour, lighter on the audio bar.
const char kSliderStyle[]
    = "QSlider::groove:horizontal {border: 0px solid rgba(92,86,82,0);background: rgb(69,69,71);height: 4px;"
      "border-radius: 2px;}QSlider::sub-page:horizontal {background:rgb(250,99,78);border: 2px solid "
      "rgb(250,99,78);height: 4px;border-radius: 2px;}QSlider::add-page:horizontal {background: %1;border: 0px "
      "solid rgb(69,69,71);height: 2px;border-radius: 1px;}QSlider::handle:horizontal {background:rgb(250,99,78);"
      "         border: 1px solid rgb(250,99,78);width: 10px;margin : -4px 0px -4px 0px;border-radius: 6px;}";
const char kVideoLabelStyle[] = "color:rgb(255,255,255);font: 12px Microsoft YaHei;";
const char kAudioLabelStyle[] = "color:rgb(138,138,139);font: 12px Microsoft YaHei;";

} // namespace

// subtitleFilter is made here, before the player exists; initPlayer gives it the player and
// installRenderer attaches it to each renderer.
AvPlayer::AvPlayer(QWidget* parent, int mediaType)
    : QWidget(parent)
    , mediaType(mediaType)
    , parentPanel(parent)
{
    subtitleFilter = new plxav::SubtitleFilter(this);
    setMouseTracking(true);
    // ready is emitted only at the end of initPlayer, so anything queued through hasPendingPlay or
    // pendingSeek runs once the player is fully connected.
    connect(this, &AvPlayer::ready, this, &AvPlayer::processPendingActions);
    setupUi();
}

AvPlayer::~AvPlayer()
{
    // A full-screen window left behind would cover the screen with nothing
    // in it, and Escape there would reach nobody.
    leaveFullScreen();
}

// For example, ButtonStyle(":/a.png") gives a rule that shows the image over a transparent
// background with no border, followed by a hover rule showing the same image; with withHover false
// only the first rule is produced.
QString AvPlayer::ButtonStyle(const QString& image, bool withHover)
{
    QString style = QStringLiteral("QPushButton{image: url(") + image
        + QStringLiteral(");background:rgba(212,212,212,0%);border:0px;}");
    if (withHover)
        style += QStringLiteral("QPushButton::hover{image: url(") + image
            + QStringLiteral(");background:rgba(244,244,244,0);border:0px;}");
    return style;
}

QString AvPlayer::BarStyle(bool video)
{
    return QLatin1String(video ? kVideoBarStyle : kAudioBarStyle);
}

QString AvPlayer::LabelStyle(bool video)
{
    return QLatin1String(video ? kVideoLabelStyle : kAudioLabelStyle);
}

QString AvPlayer::SliderStyle(bool video)
{
    // %1 is the only placeholder. Video gets the dark add-page colour and audio gets the lighter
    // one; the groove and handle colours are shared.
    return QString::fromLatin1(kSliderStyle)
        .arg(video ? QStringLiteral("rgb(69,69,71)") : QStringLiteral("rgb(195,195,195)"));
}

void AvPlayer::setPlayButtonImage(bool playing)
{
    // playButton exists only when CanControlMedia allowed it during setupUi.
    if (playButton == nullptr)
        return;
    // setupUi calls this with false, so the bar starts out showing pause.png from the folder that
    // matches the media type.
    const QString folder = mediaType == 2 ? QStringLiteral(":/resource/qtAvPlayer/x1/")
                                          : QStringLiteral(":/resource/audioQtAvPlayer/x1/");
    playButton->setStyleSheet(ButtonStyle(folder + (playing ? "play.png" : "pause.png")));
}

void AvPlayer::setupUi()
{
    // Slider, label and icons follow mediaType == 2, but the bar style below follows mediaType !=
    // 1. Any type other than 1 or 2 therefore gets the dark bar with the audio slider, label and
    // icons.
    const bool video = mediaType == 2;
    auto* windowLayout = new QVBoxLayout(this);
    windowLayout->setSpacing(0);
    windowLayout->setContentsMargins(2, 0, 2, 0);
    playerLayout = new QVBoxLayout();

    controlBar = new QWidget(this);
    controlBar->setObjectName(QStringLiteral("PLAYER_CONTROL"));
    controlBar->setAttribute(Qt::WA_StyledBackground);
    controlBar->setMaximumHeight(45);
    controlBar->setStyleSheet(BarStyle(mediaType != 1));

    const QString sliderStyle = SliderStyle(video);
    timeSlider = new Slider(controlBar);
    timeSlider->setDisabled(true);
    timeSlider->setTracking(true);
    timeSlider->setOrientation(Qt::Horizontal);
    timeSlider->setMinimum(0);
    timeSlider->setStyleSheet(sliderStyle);

    // The timer is only connected here to OnSeekMsgSend; nothing in this method starts it.
    seekMsgTimer = new QTimer(this);
    connect(seekMsgTimer, &QTimer::timeout, this, &AvPlayer::OnSeekMsgSend);

    timeLabel = new QLabel(controlBar);
    timeLabel->setStyleSheet(LabelStyle(video));
    timeLabel->setContentsMargins(4, 2, 4, 2);
    resetTimeLabel();

    // Kept for the speed choice; the bar does not show it.
    speedLabel = new QLabel(QStringLiteral("1.00"), this);
    speedLabel->setContentsMargins(1, 1, 1, 1);
    speedLabel->hide();

    // Without media control the bar has no play button and the time slider is never connected to
    // seek.
    const bool control = CanControlMedia();
    if (control) {
        playButton = new QPushButton(controlBar);
        playButton->setFocusPolicy(Qt::NoFocus);
        setPlayButtonImage(false);
        // The close button is made only for the audio bar, and only when media control is allowed.
        if (mediaType == 1) {
            closeButton = new QPushButton(controlBar);
            closeButton->setFixedSize(15, 15);
            closeButton->setFocusPolicy(Qt::NoFocus);
            closeButton->setStyleSheet(ButtonStyle(QStringLiteral(":/resource/audioQtAvPlayer/x1/close.png")));
        }
    }
    if (video) {
        fullScreenButton = new QPushButton(controlBar);
        fullScreenButton->setFocusPolicy(Qt::NoFocus);
        fullScreenButton->setStyleSheet(ButtonStyle(QStringLiteral(":/resource/qtAvPlayer/x1/fullscree.png")));
    }
    volumeButton = new QPushButton(controlBar);
    volumeButton->setFocusPolicy(Qt::NoFocus);
    volumeButton->setStyleSheet(ButtonStyle(video ? QStringLiteral(":resource/menubar/x1/footer_icon_audio_normal-.png")
                                                  : QStringLiteral(":resource/audioQtAvPlayer/x1/volum.png"),
        false));
    volumeSlider = new Slider(controlBar);
    volumeSlider->setOrientation(Qt::Horizontal);
    volumeSlider->setRange(0, 100);
    volumeSlider->setMaximumWidth(88);
    // The volume starts at 25 of 100; setVolume applies it right away, before the player exists.
    volumeSlider->setValue(25);
    volumeSlider->setStyleSheet(sliderStyle);
    setVolume();

    setupMenu();

    windowLayout->addLayout(playerLayout);
    windowLayout->addWidget(controlBar);
    // Bar order, left to right: play, time slider, time label, volume button, volume slider, full
    // screen, then the close button's own layout.
    auto* barLayout = new QHBoxLayout(controlBar);
    barLayout->setSpacing(2);
    barLayout->setContentsMargins(2, 2, 2, 2);
    if (playButton != nullptr)
        barLayout->addWidget(playButton);
    barLayout->addWidget(timeSlider);
    barLayout->addWidget(timeLabel);
    barLayout->addWidget(volumeButton);
    barLayout->addWidget(volumeSlider);
    if (fullScreenButton != nullptr)
        barLayout->addWidget(fullScreenButton);
    if (closeButton != nullptr) {
        connect(closeButton, &QPushButton::clicked, this, &AvPlayer::toggleClose);
        auto* closeLayout = new QVBoxLayout();
        // The bottom margin pushes the close button to the top of the bar: a 40-pixel bar and a
        // 15-pixel button leave 25. qMax keeps the margin at 0 when the bar is smaller than the
        // button.
        closeLayout->setContentsMargins(20, 2, 2, qMax(0, controlBar->height() - closeButton->height()));
        closeLayout->addWidget(closeButton);
        barLayout->addLayout(closeLayout);
    }

    if (control) {
        connect(playButton, &QPushButton::clicked, this, &AvPlayer::togglePlayPause);
        // Pressing the slider calls the no-argument seek, while dragging passes each new slider
        // value to seek(int).
        connect(timeSlider, &QSlider::sliderPressed, this, QOverload<>::of(&AvPlayer::seek));
        connect(timeSlider, &QSlider::sliderMoved, this, QOverload<int>::of(&AvPlayer::seek));
    }
    Config& config = Config::instance();
    // All five shader settings go through one handler, and it reapplies every one of them
    // whichever setting changed.
    for (auto signal : { &Config::userShaderEnabledChanged, &Config::intermediateFBOChanged, &Config::fragHeaderChanged,
             &Config::fragSampleChanged, &Config::fragPostProcessChanged })
        connect(&config, signal, this, &AvPlayer::onUserShaderChanged);
    if (fullScreenButton != nullptr)
        connect(fullScreenButton, &QPushButton::clicked, this, &AvPlayer::playFullScreen);
    // The player is created only after control returns to the event loop, so the caller can still
    // set properties such as rendererId on the new widget.
    QTimer::singleShot(0, this, &AvPlayer::initPlayer);
}

void AvPlayer::initPlayer()
{
    // Makes a second call a no-op, so one player is created at most.
    if (isReady)
        return;
    player = new plxav::AVPlayer(this);
    isReady = true;
    if (mediaType == 2) {
        // rendererId must be set before the deferred call runs; without it toInt() gives 0.
        const int id = property("rendererId").toInt();
        plxav::VideoRenderer* made = plxav::VideoRenderer::create(id);
        // The message is shown, but the call still goes on: installRenderer returns false for a
        // null renderer or one without a widget.
        if (made == nullptr || !made->isAvailable() || made->widget() == nullptr)
            PlayerMessage::Show(this, QMessageBox::Critical, QStringLiteral("QtAV"),
                tr("Video renderer is ") + tr("not availabe on your platform!"));
        installRenderer(made);
    }
    subtitleFilter->setPlayer(player);
    // Capture and filter settings are applied once here and again on each Config change connected
    // below.
    onCaptureConfigChanged();
    onAVFilterVideoConfigChanged();
    onAVFilterAudioConfigChanged();

    Config& config = Config::instance();
    connect(&config, &Config::forceFrameRateChanged, this, &AvPlayer::setFrameRate);
    connect(&config, &Config::captureDirChanged, this, &AvPlayer::onCaptureConfigChanged);
    connect(&config, &Config::captureFormatChanged, this, &AvPlayer::onCaptureConfigChanged);
    connect(&config, &Config::captureQualityChanged, this, &AvPlayer::onCaptureConfigChanged);
    connect(&config, &Config::avfilterVideoChanged, this, &AvPlayer::onAVFilterVideoConfigChanged);
    connect(&config, &Config::avfilterAudioChanged, this, &AvPlayer::onAVFilterAudioConfigChanged);
    connect(&config, &Config::bufferValueChanged, this, &AvPlayer::onBufferValueChanged);
    connect(&config, &Config::abortOnTimeoutChanged, this, &AvPlayer::onAbortOnTimeoutChanged);
    connect(volumeSlider, &QSlider::sliderPressed, this, &AvPlayer::setVolume);
    connect(volumeSlider, &QSlider::valueChanged, this, &AvPlayer::setVolume);

    connect(player, &plxav::AVPlayer::seekFinished, this, &AvPlayer::onSeekFinished);
    connect(player, &plxav::AVPlayer::mediaStatusChanged, this, &AvPlayer::onMediaStatusChanged);
    connect(player, &plxav::AVPlayer::bufferProgressChanged, this, &AvPlayer::onBufferProgress);
    connect(player, &plxav::AVPlayer::error, this, &AvPlayer::handleError);
    connect(player, &plxav::AVPlayer::started, this, &AvPlayer::onStartPlay);
    connect(player, &plxav::AVPlayer::stopped, this, &AvPlayer::onStopPlay);
    connect(player, &plxav::AVPlayer::paused, this, &AvPlayer::onPaused);
    connect(player, &plxav::AVPlayer::speedChanged, this, &AvPlayer::onSpeedChange);
    connect(player, &plxav::AVPlayer::positionChanged, this, &AvPlayer::onPositionChange);
    connect(captureButton, &QToolButton::clicked, player->videoCapture(), &plxav::VideoCapture::capture);
    emit ready();
}

bool AvPlayer::installRenderer(plxav::VideoRenderer* r)
{
    if (r == nullptr)
        return false;
    if (r->widget() == nullptr) {
        PlayerMessage::Show(this, QMessageBox::Warning, QStringLiteral("QtAV"), tr("Can not use this renderer"));
        return false;
    }
    // The subtitle filter comes off the old renderer now and goes onto the new one near the end,
    // once the player draws to it.
    subtitleFilter->uninstall();
    r->widget()->setMouseTracking(true);
    // Placed first: a renderer the core draws into natively is given its
    // window as it will stay, inside this one.
    playerLayout->addWidget(r->widget());
    player->setRenderer(r);
    // The old widget is removed only after the new one is in the layout. A widget with
    // WA_DeleteOnClose is deleted by close(), so it is deleted here only when that attribute is
    // off.
    if (QWidget* old = rendererWidget.data()) {
        playerLayout->removeWidget(old);
        old->close();
        if (!old->testAttribute(Qt::WA_DeleteOnClose))
            delete old;
    }
    renderer = r;
    rendererWidget = r->widget();
    // rendererAction is cleared and then set to the menu entry whose data equals the renderer's
    // id; it stays null when none matches, and the last match wins.
    rendererAction = nullptr;
    for (QAction* entry : qAsConst(rendererActions)) {
        if (entry->data().toInt() == r->id())
            rendererAction = entry;
    }
    offerEqualiserEngines(r);
    onVideoEQEngineChanged();
    subtitleFilter->installTo(r);
    // Renderers other than OpenGL return early in onUserShaderChanged; a new OpenGL renderer gets
    // the current shaders.
    onUserShaderChanged();
    return true;
}

void AvPlayer::onUserShaderChanged()
{
    // Only the OpenGL renderers run shaders; the core renders through its
    // own frame buffers, so the intermediate one needs nothing here.
    auto* gl = dynamic_cast<plxav::OpenGLRenderer*>(GetRenderer());
    if (gl == nullptr)
        return;
    const Config& config = Config::instance();
    if (config.userShaderEnabled())
        gl->setUserShader(config.fragHeader(), config.fragSample(), config.fragPostProcess());
    else
        gl->setUserShader(QString(), QString(), QString());
}

plxav::VideoRenderer* AvPlayer::GetRenderer() const
{
    // rendererWidget is a guarded pointer, so once the renderer's widget has been destroyed this
    // returns null instead of a stale renderer.
    return rendererWidget.isNull() ? nullptr : renderer;
}

void AvPlayer::processPendingActions()
{
    // A pending pause is honoured only together with a pending play, and it is cleared in every
    // case.
    if (hasPendingPlay) {
        hasPendingPlay = false;
        play(filePath);
        if (hasPendingPause)
            player->pause(true);
    }
    hasPendingPause = false;
    // -1 means no seek is pending; the null check covers a call made before initPlayer.
    if (pendingSeek >= 0 && player != nullptr) {
        player->seek(pendingSeek);
        pendingSeek = -1;
    }
}

void AvPlayer::applyDecoderPriority()
{
    QVector<plxav::VideoDecoderId> decoders;
    for (const QString& name : Config::instance().decoderPriorityNames()) {
        // A name VideoDecoder does not know gives id 0 and is skipped; the rest keep their
        // configured order as priority.
        if (const plxav::VideoDecoderId id = plxav::VideoDecoder::id(name.toLatin1().constData()))
            decoders << id;
    }
    player->setPriority(decoders);
}

void AvPlayer::applyPlayConfig()
{
    const Config& config = Config::instance();
    player->setFrameRate(config.forceFrameRate());
    applyCodecOptions();
    // When the options are disabled, an empty hash is passed so that options set for a previous
    // file do not carry over.
    const QVariantHash format = config.avformatOptionsEnabled() ? config.avformatOptions() : QVariantHash();
    player->setOptionsForFormat(format);
    qDebug() << "[player] demuxer options:" << format;
}

QString AvPlayer::TitleOf(const QString& file)
{
    if (!file.contains(QLatin1String("://")) || file.startsWith(QLatin1String("file://")))
        return QFileInfo(file).fileName();
    return file;
}

void AvPlayer::play(QString name)
{
    filePath = name;
    // Before initPlayer only the path is kept; processPendingActions calls play again with it.
    if (!isReady) {
        hasPendingPlay = true;
        return;
    }
    title = TitleOf(filePath);
    player->stop();
    const Config& config = Config::instance();
    if (!audioBackends.isEmpty())
        player->audio()->setBackends(audioBackends);
    // With repeat unchecked, repeatMax is reset to 0 and the file plays once.
    if (!repeatEnableAction->isChecked())
        repeatMax = 0;
    player->setInterruptOnTimeout(config.abortOnTimeout());
    // The configured timeout is in seconds and the player takes milliseconds: 2.5 becomes 2500.
    player->setInterruptTimeout(static_cast<qint64>(config.timeout() * 1000.0));
    player->setBufferMode(plxav::BufferPackets);
    player->setBufferValue(config.bufferValue());
    player->setRepeat(repeatMax);
    applyDecoderPriority();
    applyPlayConfig();
    player->play(name);
}

void AvPlayer::play(QUrl url)
{
    // The URL is encoded and then percent-decoded, so "a%20b.mp4" reaches play as "a b.mp4".
    play(QUrl::fromPercentEncoding(url.toEncoded()));
}

void AvPlayer::setAudioBackends(const QStringList& backends)
{
    audioBackends = backends;
}

void AvPlayer::setVideoDecoderNames(const QStringList& names)
{
    // Names are matched case-insensitively, and the stored list follows the registered order of
    // the decoders, not the order given. Unknown names are dropped.
    QStringList wanted;
    for (const QString& name : names)
        wanted << name.toLower();
    QStringList kept;
    for (plxav::VideoDecoderId id : plxav::VideoDecoder::registered()) {
        const QString name = plxav::VideoDecoder::name(id);
        if (wanted.contains(name.toLower()))
            kept << name;
    }
    Config::instance().setDecoderPriorityNames(kept);
}

void AvPlayer::onSpinBoxChanged(double v)
{
    if (player != nullptr)
        player->setSpeed(v);
}

void AvPlayer::stopUnload()
{
    if (player != nullptr)
        player->stop();
}

void AvPlayer::setFrameRate()
{
    if (player != nullptr)
        player->setFrameRate(Config::instance().forceFrameRate());
}

void AvPlayer::onBufferValueChanged()
{
    if (player != nullptr)
        player->setBufferValue(Config::instance().bufferValue());
}

void AvPlayer::onAbortOnTimeoutChanged()
{
    if (player != nullptr)
        player->setInterruptOnTimeout(Config::instance().abortOnTimeout());
}

void AvPlayer::onAVFilterVideoConfigChanged()
{
    if (player == nullptr)
        return;
    // The filter is rebuilt on every change: the old one is deleted and a new one is made and
    // installed with the current settings.
    delete videoFilter;
    videoFilter = new plxav::LibAVFilterVideo(this);
    videoFilter->setEnabled(Config::instance().avfilterVideoEnable());
    player->installFilter(videoFilter, 2147483647);
    videoFilter->setOptions(Config::instance().avfilterVideoOptions());
}

void AvPlayer::onAVFilterAudioConfigChanged()
{
    if (player == nullptr)
        return;
    // Same rebuild as the video filter, done for the audio chain.
    delete audioFilter;
    audioFilter = new plxav::LibAVFilterAudio(this);
    audioFilter->setEnabled(Config::instance().avfilterAudioEnable());
    player->installFilter(audioFilter, 2147483647);
    audioFilter->setOptions(Config::instance().avfilterAudioOptions());
}
