/*
 * Lays out the room's right column in a logged-in main window backed by a local service fixture,
 * then checks the column. It covers how the column splits between the video area and chat by tile
 * count and role, and how the teacher card shows name, likes and avatar. It also checks how long
 * or marked-up names are cut, how a broken avatar is fetched again, and that the card appears on
 * each room entry. initTestCase creates one session for teacher 57, enters the room and waits for
 * the avatar file, so every later case reads the same DataManager, Player and card. Card data is
 * fetched through FetchTeacherCard, and cases that change the service's reply for the teacher path
 * clear that rule before they end.
 */
#include "../app/MainWindowFixture.h"
#include "RoomPanels.h"
#include "ServiceFixture.h"
#include "TestRegistry.h"

#include "app/DownldManager.h"
#include "app/ExitFeedback.h"
#include "app/TitleBar.h"
#include "room/BottomArea.h"
#include "room/LeftArea.h"
#include "room/MenuBar.h"
#include "room/MiddleArea.h"
#include "room/RightArea.h"
#include "room/RightMiddleArea.h"
#include "room/TeacherInfo.h"
#include "rtc/Player.h"
#include "session/SchoolInfo.h"
#include "ui/chatArea/ChatWidget.h"
#include "widgets/DpiPixmap.h"

#include <QLabel>
#include <QPixmapCache>
#include <QPushButton>
#include <QSignalSpy>

// One window, service and card serve all cases, so the avatar file and the fetched card carry over
// from case to case.
class TestRightColumn : public QObject
{
    Q_OBJECT

    ServiceFixture m_service;
    MainWindow* m_window = nullptr;
    DataManager* m_data = nullptr;
    // The player's widget is the video area whose tile count and geometry the cases set.
    Player* m_player = nullptr;
    // The card the player shows while no tile is up.
    TeacherInfo* m_card = nullptr;

    // The room's teacher card as the service sends it.
    void FetchTeacherCard() { QCOMPARE(m_data->GetTeacherInfo(m_service.HttpUrl("/api/teachers/57").toString()), 0); }

private slots:
    void initTestCase()
    {
        // The service must be running before anything fetches; ErrorText says why a start failed.
        QVERIFY2(m_service.Start(), qPrintable(m_service.ErrorText()));
        m_window = MainWindowFixture::BuildLoggedIn();
        Nexus::GetProfile()->StartThreads();
        m_data = Nexus::GetDataManager();
        // A class of teacher 57.
        auto* session = new SchoolInfo();
        session->SetSessionId("s1");
        session->SetTeacherId("57");
        m_data->AddCurrentSession(session);
        // Enters session s1, the one just added with teacher id 57.
        m_data->OnRoomEntry("s1");
        MainWindowFixture::EnterRoom(m_window);
        m_window->show();
        m_player = Nexus::GetPlayer();
        m_card = m_player->GetTeacherInfo();
        m_data->SetUserId(57);
        FetchTeacherCard();
        // Waits up to 15 s for the avatar download, so later cases can rely on the file existing.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_data->GetRoomFields().m_strTeacherAvatarPath), 15000);
    }
    void cleanupTestCase() { delete m_window; }

    void ColumnSharesVideoAndChatByTiles_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("tiles");
        QTest::addColumn<QRect>("column");
        QTest::addColumn<int>("videoHeight");
        // 1366 x 768, wide user list, page list shown: x0 170, L 132, R 266, T 199.
        QTest::newRow("teacher 1366 no tile") << QSize(1366, 768) << 4 << 0 << QRect(1100, 40, 266, 728) << 199;
        // One tile keeps the same 199 video height as none; two tiles double it to 398.
        QTest::newRow("teacher 1366 one tile") << QSize(1366, 768) << 4 << 1 << QRect(1100, 40, 266, 728) << 199;
        QTest::newRow("teacher 1366 two tiles") << QSize(1366, 768) << 4 << 2 << QRect(1100, 40, 266, 728) << 398;
        // -1 marks the four-tile rows: no player geometry is checked and the band is checked
        // instead.
        QTest::newRow("teacher 1366 four tiles") << QSize(1366, 768) << 4 << 4 << QRect(1100, 40, 266, 728) << -1;
        // 1920 x 1080, narrow list, page list collapsed: x0 80, L 0, R 460.
        QTest::newRow("student 1920 no tile") << QSize(1920, 1080) << 5 << 0 << QRect(1460, 40, 460, 1040) << 345;
        QTest::newRow("student 1920 two tiles") << QSize(1920, 1080) << 5 << 2 << QRect(1460, 40, 460, 1040) << 690;
        QTest::newRow("student 1920 four tiles") << QSize(1920, 1080) << 5 << 4 << QRect(1460, 40, 460, 1040) << -1;
    }
    void ColumnSharesVideoAndChatByTiles()
    {
        QFETCH(QSize, size);
        QFETCH(int, role);
        QFETCH(int, tiles);
        QFETCH(QRect, column);
        QFETCH(int, videoHeight);
        LeftArea* left = m_window->GetLeftArea();
        // Toggles the user list only when its mode disagrees with the row: wide for role 4, narrow
        // otherwise.
        if ((left->GetMode() == LeftArea::ModeWide) != (role == 4))
            left->OnZoomInOutUsrArea();
        // The role is sent before the resize and layout, so the layout below already reflects it.
        emit m_window->GetMiddleArea()->UserRoleGet(role);
        m_window->resize(size);
        // The tile count is set before SetupLayout, which reads it.
        m_player->SetCurStreamPlayerNum(tiles);
        RightArea* right = m_window->GetRightArea();
        RightMiddleArea* band = m_window->GetRightMiddleArea();
        right->SetupLayout(m_window);
        band->SetupLayout(m_window);
        QCOMPARE(right->geometry(), column);
        const int h = size.height();
        ChatWidget* chat = right->GetChatWidget();
        if (videoHeight >= 0) {
            QCOMPARE(m_player->parentWidget(), right);
            QCOMPARE(m_player->geometry(), QRect(0, 0, column.width(), videoHeight));
            // Chat takes the rest of the column less one pixel: at 1366 x 768 with no tile, y is
            // 199 and the height is 728 - 199 - 1 = 528.
            QCOMPARE(chat->geometry(), QRect(0, videoHeight, column.width(), column.height() - videoHeight - 1));
            QVERIFY(!band->isVisible());
        } else {
            // The band starts at x0 from the row comments, 170 for role 4 and 80 otherwise.
            const int x0 = role == 4 ? 170 : 80;
            // With four tiles the chat starts at a quarter of the height less 40: at 768, (768 -
            // 40) / 4 = 182.
            QCOMPARE(chat->y(), (h - 40) / 4);
            QVERIFY(band->isVisible());
            // The band runs from x0 to the window's right edge at y 41, as tall as that quarter.
            QCOMPARE(band->geometry(), QRect(x0, 41, size.width() - x0, (h - 40) / 4));
        }
        // The card is checked only with no tile, where it must cover the whole player area.
        if (tiles == 0) {
            emit m_player->ShowTeacherInfo();
            QVERIFY(m_card->isVisible());
            QCOMPARE(m_card->geometry(), QRect(QPoint(0, 0), m_player->size()));
        } else {
            emit m_player->HideTeacherInfo();
        }
        const QString name
            = QStringLiteral("right-column-%1-%2-tiles").arg(role == 4 ? "teacher" : "student").arg(tiles);
        QVERIFY(SaveScaledScreenshots(right, name));
    }

    void CardShowsTheTeacherAndFollowsLikes()
    {
        m_window->resize(1366, 768);
        // No tile, so the card is what the column shows.
        m_player->SetCurStreamPlayerNum(0);
        m_window->GetRightArea()->SetupLayout(m_window);
        emit m_player->ShowTeacherInfo();
        QCOMPARE(m_card->GetNameLabel()->text(), QString("王老师"));
        // Likes are compared with the DataManager's total, not with a fixed number.
        const QString likes = QString::number(m_data->GetTeacherLikeTotal());
        QCOMPARE(m_card->GetLikeCountButton()->text(), likes);
        QTRY_COMPARE(m_card->GetAvatarPath(), m_data->GetRoomFields().m_strTeacherAvatarPath);
        // A like arrives: the card follows.
        FetchTeacherCard();
        emit m_player->UpdateLikeCnt();
        // The second fetch doubles the total, so a first count of 10 must read 20.
        QCOMPARE(m_card->GetLikeCountButton()->text(), QString::number(likes.toInt() * 2));

        // A long name is cut at half the card and whole in the tool tip.
        const QString longName = QString(60, QChar(0x738B));
        QVERIFY(m_service.Body("/api/teachers/57",
            QStringLiteral(R"({"returncode":"SUCCESS","data":{"teacherName":"%1","likeCount":0}})")
                .arg(longName)
                .toUtf8()));
        FetchTeacherCard();
        emit m_card->UpdateUI();
        QLabel* label = m_card->GetNameLabel();
        // The name is cut to half the card's width: a 266-pixel card leaves 133 pixels for it.
        QCOMPARE(label->text(), label->fontMetrics().elidedText(longName, Qt::ElideRight, m_card->width() / 2));
        // U+2026 is the ellipsis that ElideRight appends.
        QVERIFY(label->text().endsWith(QChar(0x2026)));
        QCOMPARE(TestSupport::ShownAsText(label->toolTip()), longName);
        // Clearing the rule and fetching again restores the service's default card for the
        // screenshot and the later cases.
        QVERIFY(m_service.ClearRule("/api/teachers/57"));
        FetchTeacherCard();
        emit m_card->UpdateUI();
        QVERIFY(SaveScaledScreenshots(m_window->GetRightArea(), "right-column-teacher-card"));
    }

    // At the smallest windows a teacher (wide user list, page list shown) and
    // a student (narrow list, page list collapsed once the room names the
    // role) see a long name cut beside the like count, markup as text, the
    // tool bar and the centre ending where the column begins, as the video
    // panel lays the column out again, and every button whole.
    void SmallWindowsKeepNamesAndButtonsWhole_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QSize>("size");
        // Four rows: each role at 1000 x 640 and at 1024 x 700.
        for (int role : { 4, 5 })
            for (QSize size : { QSize(1000, 640), QSize(1024, 700) })
                QTest::addRow("%s-%dx%d", role == 4 ? "teacher" : "student", size.width(), size.height())
                    << role << size;
    }
    void SmallWindowsKeepNamesAndButtonsWhole()
    {
        QFETCH(int, role);
        QFETCH(QSize, size);
        // A name with markup, which the label must show as plain text.
        QVERIFY(m_service.Body("/api/teachers/57",
            R"({"returncode":"SUCCESS","data":{"teacherName":"Teacher <b>Wang</b> Xiaoming","likeCount":0}})"));
        FetchTeacherCard();
        m_window->resize(size);
        if ((m_window->GetLeftArea()->GetMode() == LeftArea::ModeWide) != (role == 4))
            m_window->GetLeftArea()->OnZoomInOutUsrArea();
        // Role 4 is sent first, so every row passes through the same state before its own role is
        // named.
        emit m_window->GetMiddleArea()->UserRoleGet(4);
        emit m_window->GetMiddleArea()->UserRoleGet(role);
        m_player->SetCurStreamPlayerNum(0);
        m_window->GetRightArea()->SetupLayout(m_window);
        const int column = m_window->GetRightArea()->x();
        // The tool bar and the centre panel must both end one pixel before the column's x.
        QCOMPARE(m_window->GetBottomArea()->GetMenuBar()->geometry().right() + 1, column);
        QCOMPARE(m_window->GetMiddleArea()->geometry().right() + 1, column);
        emit m_player->ShowTeacherInfo();
        QLabel* label = m_card->GetNameLabel();
        QVERIFY2(TestSupport::ShownText(label).endsWith(QChar(0x2026)), qPrintable(label->text()));
        // The cut name must end left of the like mark.
        QVERIFY(label->geometry().right() < m_card->GetLikeMarkButton()->x());
        QCOMPARE(TestSupport::ShownAsText(label->toolTip()), QString("Teacher <b>Wang</b> Xiaoming"));
        // An empty result means no button in the window is cut.
        QCOMPARE(TestSupport::CutButton(m_window), QString());
        QVERIFY(SaveScaledScreenshots(m_window, QStringLiteral("room-") + QTest::currentDataTag()));
        QVERIFY(m_service.ClearRule("/api/teachers/57"));
    }

    void ACorruptAvatarIsFetchedAgainOnce()
    {
        const QString path = m_data->GetRoomFields().m_strTeacherAvatarPath;
        // Overwrites the downloaded avatar with bytes that are not an image.
        QVERIFY(TestSupport::WriteFile(path, "<html>not a picture</html>"));
        // Clearing the cache makes the card read the file again instead of reusing a cached image.
        QPixmapCache::clear();
        QSignalSpy retry(Nexus::GetDownldManager(), &DownldManager::retryDownload);
        // Three finished downloads of a corrupt file must ask for only one retry.
        for (int i = 0; i < 3; ++i)
            m_card->OnDownloadFinished();
        QCOMPARE(retry.count(), 1);
        QCOMPARE(retry.at(0).at(0).toInt(), 256);
        // A new class may try again, once the fetch of this one has landed.
        QTRY_VERIFY_WITH_TIMEOUT(!QImage(path).isNull(), 15000);
        QVERIFY(TestSupport::WriteFile(path, "<html>not a picture</html>"));
        // OnCleanUp allows a new retry, so the next corrupt read asks again, making two in all.
        m_card->OnCleanUp();
        m_card->OnDownloadFinished();
        QCOMPARE(retry.count(), 2);
    }

    // The next class's teacher card fails: it shows nobody, not the teacher
    // of the class before.
    void AFailedCardShowsNoFormerTeacher()
    {
        // Fetches the good card first, so a former teacher is on record.
        FetchTeacherCard();
        QVERIFY(TestSupport::RunIn(m_data, [this] { m_data->OnCleanUp(); }));
        // From here the service answers 500 for the teacher path.
        QVERIFY(m_service.SetRule("/api/teachers/57", { { "action", "status" }, { "status", 500 } }));
        // The result is not checked, because this fetch is expected to fail.
        m_data->GetTeacherInfo(m_service.HttpUrl("/api/teachers/57").toString());
        emit m_player->ShowTeacherInfo();
        QCOMPARE(m_card->GetNameLabel()->text(), QString());
        // With no card, the avatar falls back to the default one at scale x1.
        QCOMPARE(m_card->GetAvatarPath(), DpiPixmap::DefaultAvatar("x1"));
        QVERIFY(m_service.ClearRule("/api/teachers/57"));
    }

    // Every entry shows the teacher's card in the column while no tile
    // shows, before the media's join and without it: after leaving a room
    // from its failure screen, and after leaving one through the title bar.
    void EveryEntryShowsTheCard()
    {
        // Installs a gate that returns false for the exit clicks below; the nullptr at the end
        // removes it.
        ExitFeedback::SetGate([](DataManager&) { return false; });
        QPushButton* exit = m_window->GetTitleBar()->GetExitButton();
        MainWindowFixture::BackToCourseHome(m_window);
        // Three entries; on the first one the room load fails first, and the room is left from the
        // failure screen.
        for (int entry = 0; entry < 3; ++entry) {
            if (entry == 0) {
                emit m_window->UpdateLoginProgress(8);
                Nexus::Instance()->UpdateLoadingFailValue(QStringLiteral("房间不存在"));
                QTest::mouseClick(exit, Qt::LeftButton);
                // Login phase 128 is the value expected after every exit click in this loop.
                QCOMPARE(Nexus::GetProfile()->GetLoginPhase(), 128);
            }
            // A re-entry would run a real entry: the test takes its steps.
            Nexus::GetProfile()->SetReEntryFlag(false);
            emit m_window->UpdateLoginProgress(8);
            // The session's clean-up has run; the room's login fetches the card.
            QVERIFY(TestSupport::RunIn(m_data, [] {}));
            FetchTeacherCard();
            const QString avatar = m_data->GetRoomFields().m_strTeacherAvatarPath;
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(avatar), 15000);
            // The card stays hidden until the room data is complete.
            QVERIFY(!m_card->isVisible());
            MainWindowFixture::CompleteRoomData();
            QVERIFY(m_window->GetRightArea()->isVisible() && m_player->parentWidget() == m_window->GetRightArea());
            // No tile shows, so the card must fill the player.
            QCOMPARE(m_player->GetCurStreamPlayerNum(), 0);
            QVERIFY(m_card->isVisible());
            QCOMPARE(m_card->geometry(), m_player->rect());
            QCOMPARE(m_card->GetNameLabel()->text(), QString("王老师"));
            QTRY_COMPARE(m_card->GetAvatarPath(), avatar);
            if (entry == 2)
                QVERIFY(SaveScaledScreenshots(m_window->GetRightArea(), "right-column-card-entered-again"));
            QTest::mouseClick(exit, Qt::LeftButton);
            QCOMPARE(Nexus::GetProfile()->GetLoginPhase(), 128);
            // Leaving hides the card, so the next entry starts without it.
            QVERIFY(m_card->isHidden());
        }
        // Removes the gate so later exits run without it.
        ExitFeedback::SetGate(nullptr);
    }
};

PLOVIX_TEST(TestRightColumn)
#include "tst_RightColumn.moc"
