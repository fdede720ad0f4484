/*
 * Tests the Material widgets: a badge's icon, text and colours, its overlay that lets presses
 * through to the parent, the theme's colour lookup, and the linear and circular progress widgets.
 * Checks on drawing grab the widget to an image and search it with HasColor. The linear bar's test
 * also finds its delegate and animation as child objects, to see that sliding only happens while
 * the bar is shown.
 */
#include "LogCapture.h"
#include "TestRegistry.h"

#include "widgets/QtMaterialBadge.h"
#include "widgets/QtMaterialCircularProgress.h"
#include "widgets/QtMaterialProgress.h"
#include "widgets/QtMaterialStyle.h"
#include "widgets/QtMaterialTheme.h"

#include <QAbstractAnimation>
#include <QSignalSpy>
#include <QtTest>

namespace {
// A widget that counts the presses it gets.
class PressTarget : public QWidget
{
public:
    // Counted in mousePressEvent, so a test can see that a press went through the overlay to this
    // widget.
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Scans every pixel and stops at the first one within 3 of the colour in each of red, green and
// blue; alpha is ignored. A pixel that differs by 3 in one channel matches, one that differs by 4
// does not, which allows for slight blending at edges.
bool HasColor(const QImage& image, const QColor& color)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (qAbs(pixel.red() - color.red()) < 4 && qAbs(pixel.green() - color.green()) < 4
                && qAbs(pixel.blue() - color.blue()) < 4)
                return true;
        }
    }
    return false;
}
} // namespace

// The badge, overlay, circular and linear progress and the theme.
class TestMaterialWidgets : public QObject
{
    Q_OBJECT

private slots:
    void ABadgeShowsEitherItsIconOrItsText()
    {
        QtMaterialBadge badge;
        QCOMPARE(badge.text(), QString("+1"));
        QPixmap dot(8, 8);
        dot.fill(Qt::red);
        badge.setIcon(QIcon(dot));
        QVERIFY(!badge.icon().isNull());
        badge.setText("3");
        // Setting text clears the icon, so the badge holds one or the other, never both.
        QVERIFY(badge.icon().isNull());
        // Theme colours until one is set.
        QCOMPARE(badge.backgroundColor(), QColor("#ff4081"));
        badge.setBackgroundColor(Qt::blue);
        QCOMPARE(badge.backgroundColor(), QColor(Qt::blue));
        QCOMPARE(badge.textColor(), QColor("#ffffff"));
    }

    void APressOnTheParentClicksTheOverlayAndStillReachesTheParent()
    {
        PressTarget entry;
        entry.resize(120, 40);
        auto* badge = new QtMaterialBadge(&entry);
        QSignalSpy clicked(badge, &QtMaterialBadge::clicked);
        entry.show();
        QVERIFY(QTest::qWaitForWindowExposed(&entry));
        // The overlay covers the whole parent and follows it when resized, as checked after the
        // resize below.
        QCOMPARE(badge->geometry(), entry.rect());
        // Transparent for the mouse: the press lands on the entry.
        QTest::mousePress(&entry, Qt::LeftButton, {}, QPoint(60, 20));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(entry.presses, 1);
        entry.resize(200, 50);
        QCOMPARE(badge->geometry(), QRect(0, 0, 200, 50));
    }

    void AnUnknownThemeKeyIsInvalidAndLogged()
    {
        LogCapture log;
        QVERIFY(!QtMaterialStyle::instance().colorFor("nope").isValid());
        QCOMPARE(log.Count("A theme color matching the key 'nope' could not be found."), 1);
        QCOMPARE(QtMaterialStyle::instance().colorFor("primary1"), QColor("#00bcd4"));
    }

    void ADisabledLinearBarShowsOnlyItsTrack()
    {
        QtMaterialProgress bar;
        bar.resize(200, 6);
        bar.setProgressColor(QColor("#fc3216"));
        bar.show();
        // Retried, because the first paint may come only after show returns.
        QTRY_VERIFY(HasColor(bar.grab().toImage(), QColor("#fc3216")));
        bar.setEnabled(false);
        const QImage image = bar.grab().toImage();
        // Once disabled, neither the progress colour nor #e0e0e0 may appear in the grabbed image.
        QVERIFY(!HasColor(image, QColor("#fc3216")));
        QVERIFY(!HasColor(image, QColor("#e0e0e0")));
    }

    // The busy bar of a screen that is not shown (most of the program's
    // life) stands still instead of waking the program sixty times a second.
    void ALinearBarSlidesOnlyWhileShown()
    {
        QWidget screen;
        auto* bar = new QtMaterialProgress(&screen);
        bar->resize(200, 6);
        // Both are looked up as child objects of the bar, so the test depends on them being its
        // QObject children.
        auto* delegate = bar->findChild<QtMaterialProgressDelegate*>();
        auto* slide = bar->findChild<QAbstractAnimation*>();
        QVERIFY(delegate && slide);
        QVERIFY(slide->state() != QAbstractAnimation::Running);

        screen.show();
        QTRY_VERIFY(delegate->offset() > 0);
        screen.hide();
        QVERIFY(slide->state() != QAbstractAnimation::Running);
        // The offset at hiding is kept so the next check can see the bar move on from it.
        const qreal stopped = delegate->offset();

        // Shown again, it goes on from where it stood.
        screen.show();
        QTRY_VERIFY(delegate->offset() != stopped);
    }

    void AStoppedCircularProgressDrawsNoArc()
    {
        QtMaterialCircularProgress spinner;
        spinner.resize(40, 40);
        spinner.setArcWidth(4);
        spinner.startSpinning();
        QVERIFY(spinner.isSpinning());
        // Either arc colour is accepted, since a grab may come at any moment of the spin.
        QTRY_VERIFY(HasColor(spinner.grab().toImage(), QColor("#4fc8a0"))
            || HasColor(spinner.grab().toImage(), QColor("#ace4d2")));
        spinner.stopSpinning();
        QVERIFY(!spinner.isSpinning());
        const QImage stopped = spinner.grab().toImage();
        // Once stopped, neither arc colour may appear in the grabbed image.
        QVERIFY(!HasColor(stopped, QColor("#4fc8a0")) && !HasColor(stopped, QColor("#ace4d2")));
        // Going on from where it stood.
        spinner.startSpinning();
        QVERIFY(spinner.isSpinning());
    }
};

PLOVIX_TEST(TestMaterialWidgets)
#include "tst_MaterialWidgets.moc"
