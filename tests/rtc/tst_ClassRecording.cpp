/*
 * Drives the tool bar's three recording frames (set, close and browser) by clicking their buttons
 * in a room window that RoomEngine starts. It then checks the profile's recording flag and room
 * id, the engine control's recording state, and the .aac files written into a folder under a
 * temporary home. initTestCase fixes RtcClock so file names can be predicted, and puts a lambda in
 * Shell's revealer that records each path and answers with m_revealWorks. init rejoins the channel
 * when needed, clears the profile's recording state, points the record path at a folder for the
 * current test and hides the frames. The Start and Stop helpers rely on that state: the record
 * button opens the set frame only while nothing is recording.
 */
#include "../room/RoomScreens.h"
#include "RoomEngine.h"
#include "TestMedia.h"
#include "TestRegistry.h"

#include "app/UserSettings.h"
#include "platform/Shell.h"
#include "rtc/AudioRecordBroswerDialog.h"
#include "rtc/AudioRecordCloseDialog.h"
#include "rtc/AudioRecordSetDialog.h"
#include "rtc/RecordPathText.h"
#include "rtc/RtcClock.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>

namespace control = RtcEngineControl;

// The tool bar's class-recording frames over the stand-in engine, which
// writes real files, in a class room joined to room "R100".
class TestClassRecording : public QObject
{
    Q_OBJECT

    RoomEngine m_room;
    // Pointers taken from the room in initTestCase and reused by every test; the frames are owned
    // by the tool bar, not by this object.
    MenuBar* m_bar = nullptr;
    Profile* m_profile = nullptr;
    AudioRecordSetDialog* m_set = nullptr;
    AudioRecordCloseDialog* m_close = nullptr;
    AudioRecordBroswerDialog* m_browser = nullptr;
    QTemporaryDir m_home;
    QString m_folder;
    // Every path handed to the revealer installed in initTestCase, in order; init empties it.
    QStringList m_revealed;
    // What that revealer returns: a test sets it false to reach the branch where the file manager
    // cannot show the file.
    bool m_revealWorks = true;

    // A fixed seconds value that RtcClock reports while the override is set, so the recording's
    // file name is known before it is written.
    static constexpr qint64 kStart = 1700000000; // the clock while recording
    // Formats in local time, as QDateTime::fromSecsSinceEpoch does, into the yyyyMMddhhmmss base
    // name that files are checked against; Stamp(kStart + 60) names the file started one minute
    // later.
    static QString Stamp(qint64 at = kStart) { return QDateTime::fromSecsSinceEpoch(at).toString("yyyyMMddhhmmss"); }

    // The UI's view of recording, kept apart from control::IsRecording on the engine side; the
    // tests check both because either can be wrong alone.
    bool Recording() const { return m_profile->GetClassRecordingFlag(); }
    // A QVERIFY failing inside this helper returns only from the helper, so the calling test goes
    // on and fails at its own next check.
    void Start()
    {
        m_bar->GetRecordButton()->click();
        QVERIFY(m_set->isVisible());
        m_set->GetConsentBox()->setChecked(true);
        m_set->GetStartButton()->click();
    }
    void Stop()
    {
        // While recording, the same button opens the close frame rather than the set frame.
        m_bar->GetRecordButton()->click();
        QVERIFY(m_close->isVisible());
        m_close->GetOkButton()->click();
    }
    // AAC frames that fill the file to its end and decode to its end.
    static bool Finished(const QString& path)
    {
        // The first check counts ADTS frames in the raw bytes; the second needs the decoder to
        // report a sample rate above zero.
        return TestMedia::AdtsFrames(TestSupport::ReadFile(path)) > 0 && TestMedia::DecodeAac(path).rate > 0;
    }
    // The part of the window a frame covers (its shadow included), as the
    // user sees it: <name>-<folder>.png.
    void Shoot(QWidget* frame, const QString& name, double factor, const QString& folder)
    {
        QVERIFY(frame->isVisible());
        // The pixmap is factor times the window in physical pixels, with that device pixel ratio,
        // so render draws the window as it looks at that scale.
        QPixmap picture(m_room.window->size() * factor);
        picture.setDevicePixelRatio(factor);
        m_room.window->render(&picture);
        // Grown by 10 pixels on each side to take in the shadow, then clipped to the window; e.g.
        // a frame at (100,50) sized 200x100 gives (90,40) sized 220x120.
        const QRect area = frame->geometry().adjusted(-10, -10, 10, 10).intersected(m_room.window->rect());
        QDir().mkpath(TestSupport::ScreenshotFolder());
        // Logical coordinates times factor give pixmap pixels: at 1.5 the area above is copied
        // from (135,60) sized 330x180.
        QVERIFY(picture.copy(QRect(area.topLeft() * factor, area.size() * factor))
                    .save(TestSupport::ScreenshotFolder() + "/" + name + "-" + folder + ".png"));
    }

private slots:
    void initTestCase()
    {
        m_room.Start(QStringLiteral("recording-test"));
        m_bar = m_room.bar;
        m_profile = Nexus::GetProfile();
        // The room id that the recording is tagged with; the tests compare GetRecordingRoomId
        // against it.
        Nexus::GetDataManager()->SetRoomId("R100");
        m_set = m_bar->GetAudioRecordSetDialog();
        m_close = m_bar->GetAudioRecordCloseDialog();
        m_browser = m_bar->GetAudioRecordBroswerDialog();
        // Each reveal request is recorded, and m_revealWorks sets whether it succeeds; no file
        // manager is ever started.
        Shell::SetRevealer([this](const QString& path) {
            m_revealed << path;
            return m_revealWorks;
        });
        // Every recording started from here on is named after kStart unless a test moves the
        // clock.
        RtcClock::SetOverride(kStart);
    }
    void cleanupTestCase()
    {
        // Zero ends the override, and the empty functions drop the hooks, so nothing installed
        // here outlives the test case.
        RtcClock::SetOverride(0);
        Shell::SetRevealer({});
        AudioRecordSetDialog::SetFolderChooser({});
        m_room.Stop();
    }
    void init()
    {
        // Not the local user's uid: the join actions run only where a test
        // asks for them.
        if (!control::IsInChannel())
            QVERIFY(m_room.engine->JoinChannel("R100", 99, "key"));
        // Reset on each test because the "no engine" row clears the media player's engine pointer.
        Nexus::GetPlayer()->GetMediaPlayer()->SetAgoraObject(m_room.engine);
        // A test that fails while recording leaves the flag set; without this the record button
        // would open the close frame and Start would fail.
        m_profile->SetClassRecordingFlag(false);
        m_profile->SetRecordingRoomId(QString());
        // One folder per test, with spaces, quotes and non-ASCII characters in its path, so file
        // counts never see another test's files.
        m_folder = m_home.path() + "/录音 \"课堂\"/" + QTest::currentTestFunction();
        m_profile->SetRecordPath(m_folder);
        m_revealed.clear();
        m_revealWorks = true;
        // Any frame a failed test left open is closed, so isVisible checks start from hidden.
        for (RecordFrame* frame : std::initializer_list<RecordFrame*> { m_set, m_close, m_browser })
            frame->HideDialog();
        // Lays the bar out against the window again, as a screenshot row may have changed the
        // scale.
        m_bar->SetupLayout(m_room.window);
    }

    void TheRecordButtonRecordsIntoATimeNamedFile()
    {
        // The default record path must lie inside the home folder.
        QVERIFY(AppNativeProperty().GetDefaultRecordPath().startsWith(QDir::homePath() + "/"));
        m_bar->GetRecordButton()->click();
        QCOMPARE(m_set->parentWidget(), m_room.window);
        QCOMPARE(m_set->GetPathLabel()->toolTip(), QDir::toNativeSeparators(m_folder));
        // The start button's colour is checked before and after consent: it changes once the box
        // is ticked.
        QVERIFY(m_set->GetStartButton()->styleSheet().startsWith("QPushButton{background-color: #ff9999;"));
        // Without consent the click starts nothing and the frame stays open.
        m_set->GetStartButton()->click(); // no consent, no recording
        QVERIFY(!Recording() && m_set->isVisible());
        m_set->GetConsentBox()->setChecked(true);
        QVERIFY(m_set->GetStartButton()->styleSheet().startsWith("QPushButton{background-color: #f74945;"));
        m_set->GetStartButton()->click();

        // The first recording in a second takes the bare time stamp as its name.
        const QString path = m_folder + "/" + Stamp() + ".aac";
        QVERIFY(Recording() && !m_set->isVisible());
        QCOMPARE(m_profile->GetRecordingRoomId(), QString("R100"));
        QCOMPARE(control::RecordingPath(), path);
        QVERIFY(control::IsRecording() && QFileInfo(path).isFile());
        QVERIFY(m_bar->GetRecordLabel()->isVisible());
        // A second BeginRecord during a recording must add no file: the folder still holds one.
        m_set->BeginRecord(); // while recording: nothing
        QCOMPARE(QDir(m_folder).entryList(QDir::Files).size(), 1);

        m_bar->GetRecordButton()->click();
        // Right above the record button, its left edge on the button's.
        const QPoint button = m_bar->GetRecordButton()->mapTo(m_room.window, QPoint(0, 0));
        // The close frame's bottom sits 2 pixels above the button's top, and its x is clamped to
        // the window's right edge: with the button at 900, a window 1000 wide and a frame 200
        // wide, x is 800.
        QCOMPARE(m_close->geometry().bottom(), button.y() - 2);
        QCOMPARE(m_close->x(), qMin(button.x(), m_room.window->width() - m_close->width()));
        m_close->GetOkButton()->click();
        QVERIFY(!Recording() && !control::IsRecording());
        QVERIFY(m_profile->GetRecordingRoomId().isEmpty());
        QVERIFY(Finished(path));
        QVERIFY(!m_bar->GetRecordLabel()->isVisible());
        // After a successful stop the browser frame shows the success text, and its browse button
        // reveals exactly the file just written.
        QCOMPARE(m_browser->GetTextLabel()->text(), QString("录制成功(包括课堂内外声音)!"));
        m_browser->GetBrowseButton()->click();
        QCOMPARE(m_revealed, QStringList { path });
        QVERIFY(!m_browser->isVisible());

        // A second recording in the same second never overwrites the first.
        Start();
        Stop();
        QCOMPARE(
            QDir(m_folder).entryList(QDir::Files, QDir::Name), (QStringList { Stamp() + "-1.aac", Stamp() + ".aac" }));
        QVERIFY(Finished(m_folder + "/" + Stamp() + "-1.aac"));
    }

    void AStartThatFailsIsToldAndNotShownAsRunning_data()
    {
        // Three ways to fail a start: the engine call refuses, the folder cannot be created, or
        // the media player has no engine.
        QTest::addColumn<QString>("cause");
        QTest::newRow("engine refuses") << "engine";
        QTest::newRow("folder cannot be made") << "folder";
        QTest::newRow("no engine") << "none";
    }
    void AStartThatFailsIsToldAndNotShownAsRunning()
    {
        QFETCH(QString, cause);
        if (cause == "engine") {
            // The next "setObject" call to the engine control returns -1.
            control::FailNext("setObject", -1);
        } else if (cause == "folder") {
            QVERIFY(TestSupport::WriteFile(m_home.path() + "/a-file", "x"));
            // A plain file where a parent folder must be, so the recording folder cannot be
            // created.
            m_profile->SetRecordPath(m_home.path() + "/a-file/recordings");
        } else {
            Nexus::GetPlayer()->GetMediaPlayer()->SetAgoraObject(nullptr);
        }
        Start();
        QVERIFY(!Recording() && !control::IsRecording());
        QVERIFY(m_profile->GetRecordingRoomId().isEmpty());
        // On failure the set frame stays open with a non-empty error, the button's tool tip is
        // back to its idle text, and no file is left.
        QVERIFY(m_set->isVisible() && !m_set->GetErrorLabel()->text().isEmpty());
        QCOMPARE(m_bar->GetRecordButton()->toolTip(), QString("录音"));
        QVERIFY(QDir(m_folder).entryList(QDir::Files).isEmpty());
    }

    void ChangingTheFolder()
    {
        m_bar->GetRecordButton()->click();
        QString answer;
        // The chooser only answers when it is called with the current folder; any other starting
        // folder gets an empty answer.
        AudioRecordSetDialog::SetFolderChooser(
            [&](QWidget*, const QString& current) { return current == m_folder ? answer : QString(); });
        // An empty answer acts as a cancel: the record path is unchanged.
        m_set->GetChangeButton()->click(); // cancelled
        QCOMPARE(m_profile->GetRecordPath(), m_folder);
        QVERIFY(TestSupport::WriteFile(m_home.path() + "/plain-file", "x"));
        // A path that names a file is refused with an error, and the record path stays.
        answer = m_home.path() + "/plain-file"; // cannot take files
        m_set->GetChangeButton()->click();
        QVERIFY(m_set->GetErrorLabel()->isVisible());
        QCOMPARE(m_profile->GetRecordPath(), m_folder);
        // A folder that does not exist yet is created, shown in the label and saved in the user
        // settings.
        answer = m_home.path() + "/新的文件夹";
        m_set->GetChangeButton()->click();
        QVERIFY(!m_set->GetErrorLabel()->isVisible() && QFileInfo(answer).isDir());
        QCOMPARE(m_set->GetPathLabel()->text(), answer);
        QCOMPARE(UserSettings::Text(UserSettings::RecordPath), answer);
        m_set->GetConsentBox()->setChecked(true);
        m_set->GetStartButton()->click();
        QVERIFY(QFileInfo(answer + "/" + Stamp() + ".aac").isFile());
        Stop();
    }

    void AMissingFileOrFileManagerIsTold()
    {
        // A deep path with spaces, so the browser frame must break it over several lines.
        m_folder = m_home.path() + "/Music/Plovix/录音 \"课堂\"/recordings";
        m_profile->SetRecordPath(m_folder);
        Start();
        Stop();
        // The reveal now fails, so the browser frame shows where the file is instead of closing.
        m_revealWorks = false;
        const int height = m_browser->height();
        m_browser->GetBrowseButton()->click();
        QVERIFY(m_browser->isVisible());
        // The whole path, broken only after a folder's separator, in the
        // frame, which grows to hold it, and copied as it is.
        QCOMPARE(m_browser->GetTextLabel()->text(), QString("文件位于:"));
        RecordPathText* place = m_browser->GetPlaceText();
        QVERIFY(place->isVisible());
        const QString path = QDir::toNativeSeparators(AudioRecordBroswerDialog::LatestRecordingPath());
        QCOMPARE(place->GetPath(), path);
        const QStringList lines = place->toPlainText().split('\n');
        QVERIFY(lines.size() > 1);
        QCOMPARE(lines.join(QString()), path);
        for (const QString& line : lines) {
            // Every line but the last ends at a separator, and each fits inside the viewport.
            QVERIFY2(line == lines.last() || line.endsWith('/'), qPrintable(line));
            QVERIFY(place->fontMetrics().horizontalAdvance(line) < place->viewport()->width());
        }
        QVERIFY(place->isReadOnly() && (place->textInteractionFlags() & Qt::TextSelectableByMouse));
        // A maximum of zero on both bars means the whole path shows with no scrolling.
        QVERIFY(place->verticalScrollBar()->maximum() == 0 && place->horizontalScrollBar()->maximum() == 0);
        place->selectAll();
        place->copy();
        QCOMPARE(QApplication::clipboard()->text(), path);
        // A part selected across a break: the break is not copied.
        QTextCursor part(place->document());
        // Document positions count the line break: with a first line of 20 characters, 18 to 23
        // covers characters 18 and 19, the break, and 21 and 22, which are path characters 18 to
        // 21, so path.mid(18, 4).
        part.setPosition(lines.at(0).size() - 2);
        part.setPosition(lines.at(0).size() + 3, QTextCursor::KeepAnchor);
        place->setTextCursor(part);
        place->copy();
        QCOMPARE(QApplication::clipboard()->text(), path.mid(lines.at(0).size() - 2, 4));
        // The frame grew to hold the lines, above its browse button and still above the record
        // button.
        QVERIFY(m_browser->height() > height);
        QVERIFY(m_browser->rect().contains(place->geometry()));
        QVERIFY(place->geometry().bottom() < m_browser->GetBrowseButton()->y());
        QVERIFY(m_browser->geometry().bottom() < m_bar->GetRecordButton()->mapTo(m_room.window, QPoint()).y());
        // The folder removed during the recording takes the file with it.
        Start();
        // The folder goes while the engine still writes into it; the stop must report the unsaved
        // file and hide the browse button.
        QVERIFY(QDir(m_folder).removeRecursively());
        Stop();
        QCOMPARE(m_browser->GetTextLabel()->text(), QString("录音文件未能保存,录音文件夹可能已被删除"));
        QVERIFY(!m_browser->GetBrowseButton()->isVisible());
        QVERIFY(!Shell::RevealInFileManager(m_folder + "/x.aac"));
    }

    void PathLinesBreakOnlyAfterAFolder()
    {
        const QFontMetrics metrics(QApplication::font());
        // The width fits exactly "/home/Music/", so that prefix fills the first line.
        const int width = metrics.horizontalAdvance("/home/Music/");
        QCOMPARE(RecordPathText::FolderLines("/home/Music/Plovix/a.aac", metrics, width),
            (QStringList { "/home/Music/", "Plovix/a.aac" }));
        // Backslash separators break the same way as slashes, and a trailing separator stays on
        // the last line.
        QCOMPARE(RecordPathText::FolderLines("C:\\音乐\\Plovix\\", metrics, width),
            (QStringList { "C:\\音乐\\", "Plovix\\" }));
        QCOMPARE(RecordPathText::FolderLines("a.aac", metrics, width), QStringList { "a.aac" });
        // An empty path yields no lines, and a path with no separator stays on one line.
        QVERIFY(RecordPathText::FolderLines(QString(), metrics, width).isEmpty());
        // Only a name wider than a line is cut, between its characters.
        const QString wide = "/a/" + QString(40, 'x') + "/b.aac";
        const QStringList cut = RecordPathText::FolderLines(wide, metrics, width);
        QCOMPARE(cut.join(QString()), wide);
        QCOMPARE(cut.first(), QString("/a/"));
        QVERIFY(cut.size() >= 3);
        for (const QString& line : cut)
            QVERIFY(metrics.horizontalAdvance(line) <= width);
        // A wide name of words is cut after one of them.
        const QString words = "/a/" + QString("word ").repeated(12) + "end/b.aac";
        const QStringList atWords = RecordPathText::FolderLines(words, metrics, width);
        QCOMPARE(atWords.join(QString()), words);
        QVERIFY(atWords.size() >= 3);
        // The first and last lines are left out: the first is the "/a/" prefix and the last ends
        // with "b.aac".
        for (const QString& line : atWords.mid(1, atWords.size() - 2))
            QVERIFY2(line.endsWith(' ') || line.endsWith('/'), qPrintable(line));

        // More lines than shown: they scroll, fitted beside the scroll bar.
        RecordPathText text;
        // The widget is given two lines' height for a path that needs more, so a vertical bar must
        // appear.
        text.SetPath(words, 200, 2);
        text.setGeometry(0, 0, 200, text.HeightOfLines(2));
        text.show();
        QVERIFY(QTest::qWaitForWindowExposed(&text));
        QVERIFY(text.verticalScrollBar()->isVisible() && text.verticalScrollBar()->maximum() > 0);
        QCOMPARE(text.horizontalScrollBar()->maximum(), 0);
        // With the bar shown, the lines are fitted to the narrower viewport, and there is still no
        // horizontal scrolling.
        for (const QString& line : text.toPlainText().split('\n'))
            QVERIFY(text.fontMetrics().horizontalAdvance(line) < text.viewport()->width());
    }

    void LeavingFinishesTheFileAndReEntryRecordsAgain()
    {
        Start();
        const QString first = control::RecordingPath();
        // CleanUp ends the recording and finishes the file but keeps the recording room id, which
        // is what lets the next join start again.
        emit Nexus::GetPlayer()->CleanUp();
        QVERIFY(!control::IsRecording() && !Recording());
        QVERIFY(Finished(first));
        QCOMPARE(m_profile->GetRecordingRoomId(), QString("R100"));
        // Moved 60 seconds so the resumed recording gets a new name instead of a "-1" one; reset
        // at once for the later steps.
        RtcClock::SetOverride(kStart + 60);
        QVERIFY(m_room.engine->JoinChannel("R100", 99, "key"));
        // The join callback restarts recording in the same room because the room id was kept.
        Nexus::GetPlayer()->OnJoinAgoraSuccessed();
        RtcClock::SetOverride(kStart);
        QVERIFY(Recording() && control::IsRecording());
        QCOMPARE(QFileInfo(control::RecordingPath()).fileName(), Stamp(kStart + 60) + ".aac");
        Stop();
        // A re-entry whose recording cannot start says so.
        QVERIFY(TestSupport::WriteFile(m_home.path() + "/plain-file", "x"));
        // A kept room id and an unusable folder: the restart fails, the id is cleared, and the set
        // frame opens with an error.
        m_profile->SetRecordingRoomId("R100");
        m_profile->SetRecordPath(m_home.path() + "/plain-file/recordings");
        Nexus::GetPlayer()->OnJoinAgoraSuccessed();
        QVERIFY(!Recording() && m_profile->GetRecordingRoomId().isEmpty());
        QVERIFY(m_set->isVisible() && m_set->GetErrorLabel()->isVisible());
    }

    // One row per display scale; UseRowScale sets the scale and gives the folder the shots are
    // saved under.
    void Screenshots_data() { RoomScreens::ScaleRows(); }
    void Screenshots()
    {
        double factor = 1;
        QString folder;
        RoomScreens::UseRowScale(factor, folder);
        // A long folder name so the path label has to be cut short in the shot.
        m_profile->SetRecordPath(m_home.path() + "/a rather long folder name for class recordings/" + folder);
        m_bar->SetupLayout(m_room.window);
        m_bar->GetRecordButton()->click();
        Shoot(m_set, "record-set-dialog", factor, folder);
        m_set->GetConsentBox()->setChecked(true);
        // The first click fails through the engine control; the second click starts, as the close
        // frame shot after it shows.
        control::FailNext("setObject", -1);
        m_set->GetStartButton()->click();
        Shoot(m_set, "record-set-dialog-failed", factor, folder);
        m_set->GetStartButton()->click();
        m_bar->GetRecordButton()->click();
        Shoot(m_close, "record-close-dialog", factor, folder);
        m_close->GetOkButton()->click();
        Shoot(m_browser, "record-browser-dialog", factor, folder);
        RoomScreens::SaveScaled(m_room.window, "record-browser-dialog-window", factor, folder);
        Start();
        // The folder is removed mid-recording to shoot the not-saved state.
        QDir(m_profile->GetRecordPath()).removeRecursively();
        Stop();
        Shoot(m_browser, "record-browser-dialog-not-saved", factor, folder);
        Start();
        Stop();
        // A failing reveal brings up the path text for the "where" shot.
        m_revealWorks = false;
        m_browser->GetBrowseButton()->click();
        Shoot(m_browser, "record-browser-dialog-where", factor, folder);
        // Scale back to 1 so the later tests are not laid out at this row's scale.
        m_profile->SetScale(1.0, "x1");
    }
};

PLOVIX_TEST(TestClassRecording)
#include "tst_ClassRecording.moc"
