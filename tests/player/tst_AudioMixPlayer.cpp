/*
 * Drives the teacher's accompaniment bar inside a room started on RoomEngine and checks, through
 * the engine control journal, which parameter calls each user action sends to the engine. Every
 * test opens the bar through the centre panel's AudioMixPlayerAdapte and then works its buttons
 * and sliders. init clears the journal so that call counts start at zero in each test, and cleanup
 * destroys the bar so that the next test starts without one. initTestCase has to run first: it
 * writes the sound files, starts the room, joins a channel and grants teacher rights before any
 * bar is opened.
 */
#include "../rtc/RoomEngine.h"
#include "PlayerFixture.h"
#include "TestRegistry.h"

#include "player/AudioMixPlayer.h"
#include "player/Slider.h"
#include "room/MiddleArea.h"
#include "session/MediaInfo.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

using namespace PlayerFixture;
namespace control = RtcEngineControl;

// The accompaniment bar of a teacher in a class room, mixing into the
// stand-in engine's channel: pause, resume, seek, volume, the end of the
// file, the folded bar, files that hold no sound, and the room's clean-up.
class TestAudioMixPlayer : public QObject
{
    Q_OBJECT

    RoomEngine m_room;
    // Holds the generated sound files; QTemporaryDir removes the folder and its contents when the
    // test object is destroyed.
    QTemporaryDir m_dir;
    QString m_song; // 8 seconds
    QString m_short; // 2 seconds

    // Reached through the room's window, so this is only usable after m_room.Start in
    // initTestCase.
    MiddleArea* Middle() const { return m_room.window->GetMiddleArea(); }
    // Searches the window's descendants for the bar, so it returns null once the panel has
    // destroyed it; tests poll this to see the bar go away.
    AudioMixPlayer* Bar() const { return m_room.window->findChild<AudioMixPlayer*>(); }
    // Counts the journal entries that JournalOf returns for the given text; a parameter name given
    // without a value also picks up entries that carry one, as the start_file and position checks
    // below rely on.
    static int Calls(const QString& line) { return control::JournalOf(line).size(); }
    AudioMixPlayer* Open(const QString& path)
    {
        // Returns whatever bar exists after the panel has handled the path, which can be null if
        // no bar was made.
        Middle()->AudioMixPlayerAdapte(path);
        return Bar();
    }
    // Opened, paused, with its length read.
    AudioMixPlayer* OpenPaused(const QString& path)
    {
        // Yields null unless the bar opened not playing and its time slider became enabled within
        // 5 seconds; the slider is only enabled once the file length is known, so callers can
        // QVERIFY the result.
        AudioMixPlayer* bar = Open(path);
        return bar != nullptr && !bar->IsPlaying()
                && QTest::qWaitFor([bar] { return bar->GetTimeSlider()->isEnabled(); }, 5000)
            ? bar
            : nullptr;
    }
    static void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

private slots:
    // Order matters here: the files must exist before a bar opens, and the room must be started
    // before Middle() can be reached.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_song = m_dir.filePath("song.wav");
        m_short = m_dir.filePath("short.wav");
        QVERIFY(TestMedia::WriteSound(m_song, 8));
        QVERIFY(TestMedia::WriteSound(m_short, 2));
        m_room.Start("app-1");
        QVERIFY(m_room.engine->JoinChannel("room-1", 57, "K"));
        SetRights(kTeacher, kAllRights);
        // Emits the panel's role signal with kTeacher so that the panel treats this user as the
        // same role that SetRights granted.
        emit Middle()->UserRoleGet(kTeacher);
    }
    void cleanupTestCase() { m_room.Stop(); }
    void init() { control::ClearJournal(); }
    // Runs even when a test fails partway through, so a bar left open by a failure does not carry
    // over into the next test.
    void cleanup() { Middle()->OnDestroyAudioMixPlayer(); }

    void playsPausesSeeksAndSetsTheVolume()
    {
        AudioMixPlayer* bar = OpenPaused(m_song);
        QVERIFY(bar);
        QCOMPARE(control::MixingPath(), m_song);
        // The start call itself carries paused true, which is why the bar can open paused without
        // any separate pause call; the next check confirms that no such call is sent.
        QCOMPARE(control::JournalOf("setObject che.audio.start_file_as_playout").value(0),
            "setObject che.audio.start_file_as_playout {\"filePath\":\"" + m_song
                + "\",\"loopback\":false,\"replace\":false,\"cycle\":1,\"paused\":true}");
        QCOMPARE(Calls("setBool che.audio.pause_file_as_playout true"), 0);
        // The label reads current and total time as mm:ss; the 8-second file reads 00:08.
        QCOMPARE(bar->GetTimeLabel()->text(), QString("00:00/00:08"));
        QVERIFY(bar->GetTimeSlider()->isEnabled());
        QCOMPARE(bar->GetTimeSlider()->maximum(), 8);
        // Expanded, the bar spans the full width of its parent along the bottom 45 pixels.
        QCOMPARE(bar->geometry(), QRect(0, bar->parentWidget()->height() - 45, bar->parentWidget()->width(), 45));
        QVERIFY(SaveScaledScreenshots(bar, "accompaniment-bar-paused"));

        Click(bar->GetPlayButton());
        QVERIFY(bar->IsPlaying());
        // Exactly one unpause reaches the engine for one click.
        QCOMPARE(Calls("setBool che.audio.pause_file_as_playout false"), 1);
        // The time slider counts in seconds, so a value of 1 means at least a second has played.
        QTRY_VERIFY_WITH_TIMEOUT(bar->GetTimeSlider()->value() >= 1, 5000);
        QVERIFY(SaveScaledScreenshots(bar, "accompaniment-bar-playing"));
        QVERIFY(SaveScaledScreenshots(m_room.window, "accompaniment-room-playing"));

        // A drag moves the engine at every step.
        Slider* slider = bar->GetTimeSlider();
        // The first position is set while the slider is not down, and 5 and 6 are set during the
        // drag; each must still reach the engine at once, in milliseconds, so 4 becomes 4000.
        slider->setSliderPosition(4);
        slider->setSliderDown(true);
        for (int second : { 5, 6 })
            slider->setSliderPosition(second);
        slider->setSliderDown(false);
        QCOMPARE(control::JournalOf("setInt che.audio.mixing.file.position"),
            QStringList({ "setInt che.audio.mixing.file.position 4000", "setInt che.audio.mixing.file.position 5000",
                "setInt che.audio.mixing.file.position 6000" }));
        // The file keeps playing after the drag, so the engine's position can only be at or past
        // 6000.
        QVERIFY(m_room.engine->GetAudioMixingCurrentPosition() >= 6000);
        QCOMPARE(bar->GetTimeLabel()->text(), QString("00:06/00:08"));

        bar->GetVolumeSlider()->setValue(40);
        // The volume value goes to the engine unchanged: a slider value of 40 sends 40.
        QCOMPARE(control::JournalOf("setInt che.audio.set_file_as_playout_volume"),
            QStringList { "setInt che.audio.set_file_as_playout_volume 40" });
        Click(bar->GetPlayButton());
        QVERIFY(!bar->IsPlaying());
        QCOMPARE(Calls("setBool che.audio.pause_file_as_playout true"), 1);

        // The close button goes through the centre panel, which stops it.
        Click(bar->GetCloseButton());
        // Polled rather than checked once, because the bar may be removed only after the event
        // loop has run.
        QTRY_VERIFY(Bar() == nullptr);
        QVERIFY(!control::IsMixing());
    }

    // The file waits at its start, unheard, until play is pressed: its
    // position does not move while the bar shows it paused.
    void nothingPlaysBeforeThePlayButton()
    {
        // Open is used rather than OpenPaused so that the paused state is checked right away,
        // before the length is read.
        AudioMixPlayer* bar = Open(m_song);
        QVERIFY(bar);
        QVERIFY(!bar->IsPlaying());
        QCOMPARE(bar->GetPlayButton()->toolTip(), QString("播放伴奏"));
        QTRY_VERIFY_WITH_TIMEOUT(bar->GetTimeSlider()->isEnabled(), 5000);
        // A full second of waiting once the length is known shows that the engine's position is
        // held at 0 and not merely slow to start.
        QTest::qWait(1000);
        QCOMPARE(m_room.engine->GetAudioMixingCurrentPosition(), 0);
        QCOMPARE(bar->GetTimeLabel()->text(), QString("00:00/00:08"));
        Click(bar->GetPlayButton());
        QVERIFY(bar->IsPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(m_room.engine->GetAudioMixingCurrentPosition() > 0, 5000);
    }

    void foldsIntoTheCornerAndBack()
    {
        AudioMixPlayer* bar = OpenPaused(m_song);
        QVERIFY(bar);
        QWidget* panel = bar->parentWidget();
        // Records the bar's geometry and that of every descendant, with hidden ones recorded as
        // empty rectangles. Pending layout requests are flushed first so the geometries are
        // current; comparing two such lists shows that unfolding restores the exact expanded
        // layout.
        auto shape = [bar] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QList<QRect> parts { bar->geometry() };
            for (QWidget* part : bar->findChildren<QWidget*>())
                parts << (part->isVisibleTo(bar) ? part->geometry() : QRect());
            return parts;
        };
        const QList<QRect> expanded = shape();
        // Two rounds show that folding and unfolding can repeat without drifting.
        for (int round = 0; round < 2; ++round) {
            Click(bar->GetExpandButton());
            QCOMPARE(bar->GetBarMode(), int(AudioMixPlayer::Shrunk));
            // Folded, the bar becomes 120 by 45 pixels in the bottom-right corner of its panel.
            QCOMPARE(bar->geometry(), QRect(panel->width() - 120, panel->height() - 45, 120, 45));
            QVERIFY(!bar->GetTimeSlider()->isVisible());
            QVERIFY(bar->GetTimeLabel()->isVisible());
            if (round == 0) {
                QVERIFY(SaveScaledScreenshots(bar, "accompaniment-bar-folded"));
                QVERIFY(SaveScaledScreenshots(m_room.window, "accompaniment-room-folded"));
            }
            // The check passes when CutButton returns empty text; otherwise that text is printed
            // as the failure message.
            QVERIFY2(TestSupport::CutButton(bar).isEmpty(), qPrintable(TestSupport::CutButton(bar)));
            Click(bar->GetExpandButton());
            QCOMPARE(bar->GetBarMode(), int(AudioMixPlayer::Expanded));
            QCOMPARE(shape(), expanded);
        }
        // A new window size moves the bar with its panel.
        Click(bar->GetExpandButton());
        m_room.window->resize(m_room.window->size() + QSize(200, 100));
        Middle()->SetupLayout(m_room.window);
        // Polled because the bar follows the new panel size only after layout has run; the corner
        // is recomputed from the panel's new width and height.
        QTRY_COMPARE(bar->geometry(), QRect(panel->width() - 120, panel->height() - 45, 120, 45));
        // The original size is restored so that later tests see the same window size.
        m_room.window->resize(m_room.window->size() - QSize(200, 100));
        Middle()->SetupLayout(m_room.window);
    }

    // The room's media bar along the same edge stays in view under it.
    void standsOnTheRoomsMediaBar()
    {
        AudioMixPlayer* bar = OpenPaused(m_song);
        QVERIFY(bar);
        const QRect alone = bar->geometry();
        MediaInfo media;
        media.SetMediaId("MA");
        media.SetMediaType(MediaInfo::Audio);
        media.SetDuration(8);
        media.SetUrlPath("https://school.example/media/MA");
        // Opens the room's own audio player, whose bar sits along the same bottom edge.
        Middle()->PlayerAdapte(&media);
        AvPlayer* window = Middle()->GetAvPlayer();
        QVERIFY(window);
        // The accompaniment bar moves up by the media bar's 45-pixel height, and the media bar
        // takes the top edge the accompaniment bar had on its own.
        QTRY_COMPARE(bar->geometry(), alone.translated(0, -45));
        QCOMPARE(window->geometry().top(), alone.top());
        QVERIFY(SaveScaledScreenshots(m_room.window, "accompaniment-room-with-media-bar"));
        // Placed over it by someone else, the bar goes back; opened after
        // it, the bar stands on it too.
        bar->setGeometry(alone);
        // Checked without polling: putting the bar back over the media bar is corrected within the
        // setGeometry call itself.
        QCOMPARE(bar->geometry(), alone.translated(0, -45));
        Middle()->OnDestroyAudioMixPlayer();
        bar = OpenPaused(m_song);
        QVERIFY(bar);
        // When it is opened while the media bar is already present, the bar is placed above it
        // from the start.
        QCOMPARE(bar->geometry(), alone.translated(0, -45));
        Middle()->OnDestroyAvPlayer();
        // Once the media bar is gone, the bar returns to its original place.
        QTRY_COMPARE(bar->geometry(), alone);
    }

    void theEndStopsAndPlayStartsOver()
    {
        AudioMixPlayer* bar = OpenPaused(m_short);
        QVERIFY(bar);
        Click(bar->GetPlayButton());
        // The end of the 2-second file shows up as one stop call; up to 10 seconds are allowed for
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(Calls("setBool che.audio.stop_file_as_playout true") == 1, 10000);
        QVERIFY(!bar->IsPlaying());
        QCOMPARE(bar->GetTimeLabel()->text(), QString("00:00/00:02"));
        QCOMPARE(bar->GetTimeSlider()->value(), 0);
        Click(bar->GetPlayButton());
        QVERIFY(bar->IsPlaying());
        // A second start call shows that playing after the end starts the file over rather than
        // unpausing it.
        QCOMPARE(Calls("setObject che.audio.start_file_as_playout"), 2);
        QVERIFY(control::IsMixing());
    }

    // An engine error in place of the length leaves it unknown: the file is
    // not stopped for it, and the length is asked again.
    void anUnknownLengthIsAskedAgain()
    {
        // Open is used rather than OpenPaused, because the slider stays disabled while the length
        // is unknown.
        AudioMixPlayer* bar = Open(m_song);
        QVERIFY(bar);
        // Failing until looked at: on a loaded machine the next tick, which
        // asks again, can come before the look.
        const QString length = QStringLiteral("getInt che.audio.get_mixing_file_length_ms");
        // Every length read returns -3 from now until StopFailing is called.
        control::FailEvery(length, -3);
        QTRY_VERIFY(Calls(length) >= 1);
        // While the length is unknown the total shows as --:-- and seeking stays disabled.
        QCOMPARE(bar->GetTimeLabel()->text(), QString("00:00/--:--"));
        QVERIFY(!bar->GetTimeSlider()->isEnabled());
        control::StopFailing(length);
        Click(bar->GetPlayButton());
        // Once the reads succeed again, the length is read again and comes out as 8000 ms.
        QTRY_COMPARE_WITH_TIMEOUT(bar->GetDurationMs(), 8000, 5000);
        QVERIFY(bar->GetTimeSlider()->isEnabled());
        // Nor is a failed position read taken for one.
        const int ticks = Calls("getInt che.audio.get_mixing_file_played_ms");
        // Fails the next getInt call, whichever parameter it reads; waiting for two more position
        // reads makes sure the failed one and a later one have both passed.
        control::FailNext("getInt", -3);
        QTRY_VERIFY_WITH_TIMEOUT(Calls("getInt che.audio.get_mixing_file_played_ms") >= ticks + 2, 5000);
        QVERIFY(bar->IsPlaying());
        // A negative error code must not show up as a time.
        QVERIFY(!bar->GetTimeLabel()->text().startsWith('-'));
        QCOMPARE(Calls("setBool che.audio.stop_file_as_playout true"), 0);
    }

    void filesWithoutSoundAreReported_data()
    {
        // kind chooses how the file is written, and says is a fragment that the message box text
        // must contain; the missing row writes no file at all.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says");
        QTest::newRow("missing") << "missing"
                                 << "找不到伴奏文件";
        QTest::newRow("not audio") << "text"
                                   << "不是音频文件";
        QTest::newRow("video without sound") << "video"
                                             << "不是音频文件";
        QTest::newRow("no length") << "silent"
                                   << "没有声音";
    }
    void filesWithoutSoundAreReported()
    {
        QFETCH(QString, kind);
        QFETCH(QString, says);
        // Every kind uses the .mp3 extension, so the bar cannot rely on the name to reject a file.
        const QString file = m_dir.filePath(kind + ".mp3");
        if (kind == "text")
            QVERIFY(TestSupport::WriteFile(file, QByteArray("la la la\n").repeated(100)));
        else if (kind == "video")
            QVERIFY(TestMedia::WriteVideo(file, 2));
        else if (kind == "silent")
            QVERIFY(TestMedia::WriteSound(file, 0));
        // The bar is created first and only removed once the file has been found to hold no sound.
        QVERIFY(Open(file) != nullptr);
        QTRY_VERIFY(Bar() == nullptr);
        QVERIFY(!control::IsMixing());
        const QList<QMessageBox*> boxes = m_room.window->findChildren<QMessageBox*>();
        // Exactly one message box appears for each bad file.
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes.first()->isVisible());
        QVERIFY(boxes.first()->text().contains(kind + ".mp3"));
        QVERIFY2(boxes.first()->text().contains(says), qPrintable(boxes.first()->text()));
        if (kind == "text")
            QVERIFY(SaveScaledScreenshots(boxes.first(), "accompaniment-not-audio"));
        boxes.first()->close();
        // The box is waited out so that the next data row starts with none on screen.
        QTRY_VERIFY(m_room.window->findChildren<QMessageBox*>().isEmpty());
    }

    // Leaving the room takes the bar away before its delayed length read:
    // nothing reaches the engine afterwards.
    void cleanUpRemovesTheBar()
    {
        QVERIFY(Open(m_song) != nullptr);
        QVERIFY(control::IsMixing());
        // OnCleanUp removes the bar and stops the mixing synchronously, since both are checked
        // without polling.
        Middle()->OnCleanUp();
        QVERIFY(Bar() == nullptr);
        QVERIFY(!control::IsMixing());
        control::ClearJournal();
        // Waiting 1.5 seconds after clearing the journal outlasts the delayed length read, and any
        // playout or mixing entry logged in that time is printed as the failure.
        QTest::qWait(1500);
        const QStringList mixing = control::Journal().filter(QRegularExpression("playout|mixing"));
        QVERIFY2(mixing.isEmpty(), qPrintable(mixing.join('\n')));
    }
};

PLOVIX_TEST(TestAudioMixPlayer)
#include "tst_AudioMixPlayer.moc"
