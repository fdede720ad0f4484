// The class room as the X server shows it, with the teacher's own camera
// tile, whose native window turns the room's panels native too. Run under
// xvfb-run at the screen's scale (QT_SCREEN_SCALE_FACTORS 1, 1.25, where the
// centre panel's window sits between device pixels, and 1.5).
#include "../session/RoomSetup.h"
#include "TestRegistry.h"

#include "app/MainWindow.h"
#include "app/TitleBar.h"
#include "app/UserSettings.h"
#include "entry/TechSupportWidget.h"
#include "room/BottomArea.h"
#include "room/MenuBar.h"
#include "room/MiddleArea.h"
#include "rtc/CAgoraObject.h"
#include "rtc/MediaPlayer.h"
#include "rtc/Player.h"
#include "rtc/PlayerItem.h"
#include "whiteboard/PresentationItem.h"
#include "whiteboard/PresentationList.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QtMath>

class TestRoomOnScreen : public QObject
{
    Q_OBJECT

    RoomSetup m_setup;
    MainWindow* m_window = nullptr;

    QImage Shown() const { return m_window->screen()->grabWindow(m_window->winId()).toImage(); }
    // What the screen shows at a point of widget (rounded up to the device
    // pixel).
    QRgb ShownAt(QWidget* widget, const QPoint& at) const
    {
        const QPointF device = QPointF(widget->mapTo(m_window, at)) * m_window->devicePixelRatioF();
        return Shown().pixel(qCeil(device.x()), qCeil(device.y()));
    }
    static bool Red(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 120; }
    // The screen shows widget as it paints itself, at a point of it (a
    // channel may differ by a little, as the two scale apart).
    bool Painted(QWidget* widget, const QPoint& at) const
    {
        const QImage own = widget->grab(QRect(at, QSize(1, 1))).toImage();
        const QRgb painted = own.pixel(own.width() - 1, own.height() - 1);
        const QRgb shown = ShownAt(widget, at);
        return qAbs(qRed(painted) - qRed(shown)) <= 8 && qAbs(qGreen(painted) - qGreen(shown)) <= 8
            && qAbs(qBlue(painted) - qBlue(shown)) <= 8;
    }
    // The support pop-up: white above its first button, red left of its text.
    bool Drawn(TechSupportWidget* support) const
    {
        return support && Red(ShownAt(support->GetQQButton(), QPoint(8, 20)))
            && ShownAt(support, QPoint(support->width() / 2, 30)) == qRgb(255, 255, 255);
    }
    void Screenshot(const QString& name) const
    {
        QDir().mkpath(TestSupport::ScreenshotFolder());
        Shown().save(QStringLiteral("%1/%2-x%3.png")
                         .arg(TestSupport::ScreenshotFolder(), name, QString::number(m_window->devicePixelRatioF())));
    }
    static bool Joined()
    {
        const CAgoraObject* engine = Nexus::GetPlayer()->GetMediaPlayer()->GetAgoraObject();
        return engine != nullptr && engine->IsVideoEnabled();
    }
    void EnterWithTile()
    {
        if (!m_window->HasRoomScreens() || !m_window->GetMiddleArea()->isVisible()) {
            m_setup.data->OnRoomEntry("S102");
            m_window->OnLoginProgress(8);
            QTRY_VERIFY_WITH_TIMEOUT(m_window->HasRoomScreens() && m_window->GetMiddleArea()->isVisible(), 20000);
            // Without the room's engine the camera button does nothing: a
            // failed join is reported here, not as a tile that never comes.
            QTRY_VERIFY_WITH_TIMEOUT(Joined(), 20000);
            m_window->GetBottomArea()->GetMenuBar()->GetCameraButton()->click();
        }
        QTRY_VERIFY_WITH_TIMEOUT(Nexus::GetPlayer()->GetTiles().value(57)
                && Nexus::GetPlayer()->GetTiles().value(57)->GetVideoSurface()->internalWinId(),
            20000);
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("the video tiles' native windows need an X server");
        const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
        QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
        qputenv("PLOVIX_MEDIA_DEMO", "1");
        m_setup.localUid = 57;
        QVERIFY(m_setup.Start("1"));
        m_setup.profile->SetScale(ratio, QStringLiteral("x%1").arg(ratio));
        // Neither the first-use guide nor the device test is offered.
        UserSettings::SetValue(UserSettings::UserGuide4Tea, 1);
        m_setup.profile->SetDeviceNoticeGiven(true);
        m_setup.AddSession("S102", "R102", "102102");
        m_window = new MainWindow();
        m_window->RegisterToNexus();
        m_window->resize(MainWindow::kNormalWidth, MainWindow::kNormalHeight);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    void cleanupTestCase() { delete m_window; }

    // A turn to another page (of three colours) leaves nothing of the page
    // before at its left edge.
    void APageTurnRedrawsThePageWhole()
    {
        EnterWithTile();
        QWidget* page = m_window->GetMiddleArea()->GetCanvas();
        auto edge = [&] { return ShownAt(page, QPoint(0, page->height() / 2)); };
        auto inside = [&] { return ShownAt(page, QPoint(4, page->height() / 2)); };
        QTRY_VERIFY(Nexus::GetPresentationList()->GetItems().size() >= 3);
        for (int row : { 0, 2, 1 }) {
            const QRgb before = inside();
            QTest::mousePress(
                Nexus::GetPresentationList()->GetItems().at(row)->GetThumbnail(), Qt::LeftButton, {}, QPoint(5, 5));
            QTRY_VERIFY(inside() != before);
            QTRY_COMPARE(edge(), inside());
        }
        Screenshot(QStringLiteral("room-page-turned"));
    }

    // Drawn over the room, maximised too, and nothing of it stays once closed.
    void SupportDrawsOverTheRoomAndLeavesNothingBehind()
    {
        EnterWithTile();
        TitleBar* bar = m_window->GetTitleBar();
        bar->GetSupportButton()->click();
        QTRY_VERIFY(Drawn(bar->GetTechSupportWidget()));
        Screenshot(QStringLiteral("room-tech-support"));
        TechSupportWidget* support = bar->GetTechSupportWidget();
        QWidget* button = support->GetQQButton();
        const QPoint before = button->mapTo(m_window, QPoint(8, 20));
        const QSize normal = m_window->size();
        bar->GetMaxButton()->click();
        QTRY_VERIFY(m_window->width() > normal.width() && Shown().width() > normal.width());
        // The room is drawn anew over all the window: what lay under the
        // pop-up before (the page list, the tool bar, once it moved) and
        // the corner the window grew into, under the pop-up in its new place.
        QWidget* tools = m_window->GetBottomArea()->GetMenuBar();
        QWidget* page = Nexus::GetPresentationList()->GetItems().last()->GetThumbnail();
        QTRY_VERIFY(Drawn(support));
        QTRY_VERIFY(Painted(tools, QPoint(tools->width() - 4, 4)));
        QTRY_VERIFY(Painted(tools, QPoint(tools->width() / 2, 4)));
        QTRY_VERIFY(Painted(page, QPoint(page->width() / 2, page->height() / 2)));
        if (!support->geometry().contains(before))
            QTRY_VERIFY(!Red(ShownAt(m_window, before)));
        Screenshot(QStringLiteral("room-tech-support-maximised"));
        const QPoint at = button->mapTo(m_window, QPoint(8, 20));
        support->GetCloseButton()->click();
        QTRY_VERIFY(!Red(ShownAt(m_window, at)));
        bar->GetMaxButton()->click();
        QTRY_COMPARE(m_window->size(), normal);
    }
};

PLOVIX_TEST(TestRoomOnScreen)
#include "tst_RoomOnScreen.moc"
