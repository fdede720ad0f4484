/*
 * Exercises the downLoadExeFile updater against a local ServiceFixture, whose installer path can
 * be made to trickle, cut off, stall, grow huge or answer with an error status. The window's quit
 * handler only counts calls, and the Shell opener records each path and returns m_openResult, so
 * no installer runs and the test process keeps going. Before each slot, init resets the service,
 * the profile's update fields and the download folder, then builds a fresh hidden window. cleanup
 * destroys it, so no slot sees another slot's download. Offer, Click and VerifyFailureShown are
 * the shared steps: show the offer, press the upgrade button, and check the failure state.
 */
#include "LogCapture.h"
#include "ServiceFixture.h"
#include "TestRegistry.h"
#include "TestSupport.h"

#include "app/HttpClient.h"
#include "app/Nexus.h"
#include "app/Profile.h"
#include "app/downLoadExeFile.h"
#include "platform/Shell.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

namespace {

// Path of the installer on the fixture service; kInstallerSize is the 200 × 1024 = 204800 bytes
// expected in the saved file and as the final progress value.
const char kInstaller[] = "/static/installer/plovix-setup.exe";
const qint64 kInstallerSize = 200 * 1024;

// The folder the window saves into, which init empties before each slot.
QString DownloadFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

// Finds a child by object name. It returns null if the name is missing or has another type, and
// callers dereference the result directly.
template <typename T> T* Part(QWidget* window, const char* name)
{
    return window->findChild<T*>(QLatin1String(name));
}

} // namespace

// The updater window offscreen against the service's installer over a
// verified HTTPS connection. The desktop hand-over is replaced, so the test
// sees what would be opened.
class TestUpdaterWindow : public QObject
{
    Q_OBJECT

    ServiceFixture m_service;
    // Rebuilt by init for every slot; unique_ptr lets cleanup and InstallerOnlyOverVerifiedHttps
    // replace it.
    std::unique_ptr<downLoadExeFile> m_window;
    // Paths given to the opener. m_openResult is the answer the opener returns, and m_quits counts
    // calls to the quit handler.
    QStringList m_opened;
    bool m_openResult = true;
    int m_quits = 0;

    void Offer(const QUrl& url)
    {
        // HasFileName must accept the URL first, because it sets the file name the download uses.
        // The URL is then set and the offer shown.
        QVERIFY(m_window->HasFileName(url.toString()));
        m_window->SetUrl(url.toString());
        m_window->ShowUpdateInfo();
    }
    void Click() { QTest::mouseClick(Part<QPushButton>(m_window.get(), "pushButtonOK"), Qt::LeftButton); }
    QString LabelText(const char* name) { return Part<QLabel>(m_window.get(), name)->text(); }
    bool Shows(const char* name) { return m_window->findChild<QWidget*>(QLatin1String(name))->isVisible(); }
    void VerifyFailureShown()
    {
        // The failure state: the window is still shown with the failure text as its title, the
        // message label is hidden, the button is back, the progress bar is hidden, no download is
        // running and no .part file is left.
        QVERIFY(m_window->isVisible());
        QVERIFY(LabelText("labelD").startsWith("  plovix-setup.exe 自动更新失败.\n请手动下载安装."));
        // All of it can be read: the text fits its label.
        QLabel* title = Part<QLabel>(m_window.get(), "labelD");
        QVERIFY(title->wordWrap());
        // heightForWidth at the current width must not exceed the label's height, so the wrapped
        // text is never clipped.
        QVERIFY(title->heightForWidth(title->width()) <= title->height());
        QVERIFY(!Shows("labeldownload"));
        QVERIFY(Shows("pushButtonOK"));
        QVERIFY(!Shows("progressBar"));
        QVERIFY(!m_window->IsDownloading());
        QVERIFY(!QFile::exists(m_window->GetFilePath() + ".part"));
    }

private slots:
    void initTestCase()
    {
        // The service must start, and its CA file must add at least one certificate; otherwise
        // every HTTPS request would fail verification.
        QVERIFY2(m_service.Start(true), qPrintable(m_service.ErrorText()));
        QVERIFY(HttpClient::TrustExtraCaFile(m_service.CaPath()) >= 1);
        Nexus::Instance();
        Nexus::Startup();
        // Records each path and returns the slot's chosen result.
        Shell::SetOpener([this](const QString& path) {
            m_opened << path;
            return m_openResult;
        });
    }
    void cleanupTestCase()
    {
        // Puts the default opener back before Nexus is torn down.
        Shell::SetOpener(nullptr);
        Nexus::Teardown();
    }
    void init()
    {
        QVERIFY(m_service.Reset());
        m_opened.clear();
        m_openResult = true;
        m_quits = 0;
        // Every slot starts as an optional update with the default two-piece message.
        Nexus::GetProfile()->SetUpdateForce(false);
        Nexus::GetProfile()->SetUpdateMessage("整体UI更美观！|登录可以记住密码了");
        // Removes earlier downloads so that size and existence checks see only this slot's files.
        QDir(DownloadFolder()).removeRecursively();
        m_window = std::make_unique<downLoadExeFile>();
        // Hidden until Offer shows it.
        m_window->hide();
        m_window->SetQuitHandler([this] { ++m_quits; });
    }
    void cleanup() { m_window.reset(); }

    void FormAsDesigned()
    {
        downLoadExeFile* w = m_window.get();
        QCOMPARE(w->objectName(), QString("downLoadExeFile"));
        QCOMPARE(w->windowTitle(), QString("普罗维课堂 更新"));
        QCOMPARE(w->size(), QSize(598, 365));
        QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
        // Object names and rectangles of the window's parts.
        const QList<QPair<const char*, QRect>> geometry {
            { "downloadFrame", QRect(0, 0, 598, 365) },
            { "labeldownload", QRect(53, 86, 411, 161) },
            { "pushButtonOK", QRect(219, 282, 160, 48) },
            { "progressBar", QRect(49, 310, 475, 14) },
            { "labelDesc", QRect(240, 330, 121, 16) },
            { "btnMin", QRect(510, 10, 31, 23) },
            { "btnClose", QRect(550, 10, 31, 23) },
        };
        for (const auto& part : geometry)
            QCOMPARE(w->findChild<QWidget*>(part.first)->geometry(), part.second);
        QCOMPARE(LabelText("labelD"), QString("普罗维课堂更新啦！"));
        // The title keeps its place and is never cut.
        QLabel* title = Part<QLabel>(w, "labelD");
        QCOMPARE(title->pos(), QPoint(50, 35));
        QCOMPARE(title->height(), 27);
        // At least 231 wide and never narrower than its size hint, so the title is not cut.
        QVERIFY(title->width() >= 231 && title->width() >= title->sizeHint().width());
        QCOMPARE(LabelText("labelDesc"), QString("已更新0%..."));
        QCOMPARE(Part<QPushButton>(w, "pushButtonOK")->text(), QString("升级体验"));
        QVERIFY(Part<QPushButton>(w, "btnMin")->text().isEmpty());
        QCOMPARE(Part<QPushButton>(w, "pushButtonOK")->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(!Part<QProgressBar>(w, "progressBar")->isTextVisible());
        // The update images must load from the resources.
        QVERIFY(!QPixmap(":resource/update/close.png").isNull());
        QVERIFY(!QPixmap(":resource/update/min.png").isNull());
        QVERIFY(!QPixmap(":resource/update/background.png").isNull());

        // Before any click, the progress bar and percent label stay hidden while the frame shows
        // its background.
        Offer(m_service.HttpsUrl(kInstaller));
        QVERIFY(w->isVisible());
        QVERIFY(!Shows("progressBar"));
        QVERIFY(!Shows("labelDesc"));
        QVERIFY(!Part<QLabel>(w, "downloadFrame")->pixmap(Qt::ReturnByValue).isNull());
        TestSupport::SaveScreenshot(w, "updater-offer");
    }

    void MessagePiecesBecomeLines_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // Pieces split on | become lines. A leading empty piece gives an empty first line, while
        // empty pieces in the middle or at the end are dropped. Markup is shown as literal text,
        // and an empty message leaves the text the label already had.
        QTest::newRow("two pieces") << "整体UI更美观！|登录可以记住密码了"
                                    << "整体UI更美观！\n登录可以记住密码了";
        QTest::newRow("empty pieces dropped") << "one||two|"
                                              << "one\ntwo";
        QTest::newRow("leading separator") << "|one"
                                           << "\none";
        QTest::newRow("one piece") << "one"
                                   << "one";
        QTest::newRow("markup stays text") << "<h1>New</h1>|<img src=x>"
                                           << "<h1>New</h1>\n<img src=x>";
        QTest::newRow("no message keeps the form's text") << ""
                                                          << "整体UI更美观！\n登录可以记住密码了";
    }
    void MessagePiecesBecomeLines()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        Nexus::GetProfile()->SetUpdateMessage(message);
        Offer(m_service.HttpsUrl(kInstaller));
        QCOMPARE(TestSupport::ShownText(Part<QLabel>(m_window.get(), "labeldownload")), shown);
    }

    void FileNameOfTheUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        // The name is the last path segment, percent-decoded and without the query. A folder URL,
        // a host alone or an empty string gives no name.
        QTest::newRow("plain") << "https://h/dir/setup.exe"
                               << "setup.exe";
        QTest::newRow("query") << "https://h/setup.exe?v=2"
                               << "setup.exe";
        QTest::newRow("encoded blank") << "https://h/my%20setup.exe"
                                       << "my setup.exe";
        QTest::newRow("folder") << "https://h/dir/"
                                << "";
        QTest::newRow("host only") << "https://h"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void FileNameOfTheUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        LogCapture log;
        QCOMPARE(m_window->HasFileName(url), !name.isEmpty());
        QCOMPARE(m_window->GetFileName(), name);
        // The empty-name line is logged exactly once for each rejected URL and never for an
        // accepted one.
        QCOMPARE(log.Count("downLoadExeFile::isFileNameEmpty()==judge fileName is empty !"), name.isEmpty() ? 1 : 0);
    }

    void EncodedSlashesNeverLeaveTheDownloadFolder()
    {
        // Even with encoded dots and slashes, the name stays one component that is not ...
        QVERIFY(m_window->HasFileName("https://h/%2E%2E%2F%2E%2E%2F.config%2Fautostart%2Fx.desktop"));
        QVERIFY(!m_window->GetFileName().contains('/'));
        QVERIFY(m_window->GetFileName() != "..");
    }

    void CompleteDownloadIsHandedToTheDesktop()
    {
        Offer(m_service.HttpsUrl(kInstaller));
        LogCapture log;
        // One click starts the download: the button hides and the percent label shows.
        Click();
        QVERIFY(m_window->IsDownloading());
        QVERIFY(!Shows("pushButtonOK"));
        QVERIFY(Shows("labelDesc"));
        // Waits up to 15 s for the hand-over. The file must then sit in the download folder under
        // the URL's name at full size, with the .part staging file gone. The quit handler must
        // have run once and the window be hidden.
        QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1, 15000);
        const QString path = DownloadFolder() + "/plovix-setup.exe";
        QCOMPARE(m_opened.first(), path);
        QCOMPARE(m_window->GetFilePath(), path);
        QCOMPARE(QFileInfo(path).size(), kInstallerSize);
        QVERIFY(!QFile::exists(path + ".part"));
        QCOMPARE(m_quits, 1);
        QVERIFY(!m_window->isVisible());
        // Progress ends at the byte count and the label at 100%. Each of the two log lines appears
        // once, and exactly one request reached the service.
        QCOMPARE(LabelText("labelDesc"), QString("已更新至100%..."));
        QCOMPARE(Part<QProgressBar>(m_window.get(), "progressBar")->value(), int(kInstallerSize));
        QCOMPARE(log.Count("create object filename in path:"), 1);
        QCOMPARE(log.Count("start finename = "), 1);
        QCOMPARE(m_service.RequestCount(kInstaller), 1);
    }

    void DownloadShowsItsProgress()
    {
        // Slowed down so that a progress value above zero can be seen before the download
        // finishes.
        QVERIFY(m_service.Trickle(kInstaller, 32 * 1024, 150));
        Offer(m_service.HttpsUrl(kInstaller));
        Click();
        QTRY_VERIFY_WITH_TIMEOUT(Part<QProgressBar>(m_window.get(), "progressBar")->value() > 0, 10000);
        QVERIFY(Shows("progressBar"));
        QVERIFY(LabelText("labelDesc").startsWith("已更新至"));
        TestSupport::SaveScreenshot(m_window.get(), "updater-progress");
        QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1, 15000);
    }

    void IncompleteDownloadIsNeverOpened_data()
    {
        QTest::addColumn<QString>("misbehaviour");
        QTest::newRow("cut short") << "cut";
        QTest::newRow("not found") << "404";
        QTest::newRow("server error") << "500";
        QTest::newRow("stalled") << "stall";
        QTest::newRow("larger than any installer") << "huge";
    }
    void IncompleteDownloadIsNeverOpened()
    {
        QFETCH(QString, misbehaviour);
        // Each row sets one rule on the installer path: cut after 50000 bytes, stall at 50000, a
        // size of qint64(600) << 20 = 629145600 bytes, or an answer with the row's status code.
        if (misbehaviour == "cut")
            QVERIFY(m_service.CutAfter(kInstaller, 50000));
        else if (misbehaviour == "stall")
            QVERIFY(m_service.Stall(kInstaller, 50000));
        else if (misbehaviour == "huge")
            QVERIFY(m_service.Huge(kInstaller, qint64(600) << 20));
        else
            QVERIFY(m_service.Status(kInstaller, misbehaviour.toInt()));
        // A short timeout of 500 makes the stall row fail quickly instead of waiting for the
        // normal limit.
        m_window->SetTransferTimeout(500);
        Offer(m_service.HttpsUrl(kInstaller));
        LogCapture log;
        Click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->IsDownloading(), 15000);
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(m_quits, 0);
        // Every kind of failure ends with one download-error line, no saved installer and the
        // failure state.
        QCOMPARE(log.Count("httpFinished:download error"), 1);
        QVERIFY(!QFile::exists(DownloadFolder() + "/plovix-setup.exe"));
        VerifyFailureShown();
        TestSupport::SaveScreenshot(m_window.get(), "updater-failure");

        // The button is back: a second try with the service well again works,
        // given the usual time to start however busy the machine is.
        QVERIFY(m_service.ClearRule(kInstaller));
        m_window->SetTransferTimeout(downLoadExeFile::kTransferTimeoutMs);
        Click();
        QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1, 15000);
        // A successful retry restores the original title and shows the message label again.
        QCOMPARE(LabelText("labelD"), QString("普罗维课堂更新啦！"));
        QVERIFY(!Part<QLabel>(m_window.get(), "labeldownload")->isHidden());
    }

    void InstallerOnlyOverVerifiedHttps()
    {
        // Plain HTTP and an untrusted certificate, each on a fresh window. Both end in the failure
        // state without a single request for the installer reaching the service, with nothing
        // opened and no quit.
        for (const QUrl& url : { m_service.HttpUrl(kInstaller), m_service.UntrustedUrl(kInstaller) }) {
            m_window = std::make_unique<downLoadExeFile>();
            m_window->SetQuitHandler([this] { ++m_quits; });
            Offer(url);
            Click();
            QTRY_VERIFY_WITH_TIMEOUT(!m_window->IsDownloading(), 15000);
            VerifyFailureShown();
        }
        QCOMPARE(m_service.RequestCount(kInstaller), 0);
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(m_quits, 0);
    }

    void RefusedHandOverKeepsTheProgramAndTheFile()
    {
        // The opener reports failure. This gives one log line and no quit, and the window stays up
        // with its button.
        m_openResult = false;
        Offer(m_service.HttpsUrl(kInstaller));
        LogCapture log;
        Click();
        QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1, 15000);
        QCOMPARE(log.Count("fail to exec extenal install file"), 1);
        QCOMPARE(m_quits, 0);
        QVERIFY(m_window->isVisible());
        QVERIFY(Shows("pushButtonOK"));
        // The complete installer stays for a manual install.
        QCOMPARE(QFileInfo(DownloadFolder() + "/plovix-setup.exe").size(), kInstallerSize);
    }

    void ClosingDuringADownloadCancelsIt()
    {
        // Slowed down so that closing happens mid-transfer, once the .part file holds data.
        QVERIFY(m_service.Trickle(kInstaller, 16 * 1024, 200));
        Offer(m_service.HttpsUrl(kInstaller));
        Click();
        const QString part = DownloadFolder() + "/plovix-setup.exe.part";
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(part).size() > 0, 10000);
        LogCapture log;
        QTest::mouseClick(Part<QPushButton>(m_window.get(), "btnClose"), Qt::LeftButton);
        // Closing logs the cancel once, hides the window, stops the download and removes both the
        // .part file and the final file. The 300 wait shows that no late hand-over follows.
        QCOMPARE(log.Count("downLoadExeFile::httpFinished()===update cancel !"), 1);
        QVERIFY(!m_window->isVisible());
        QVERIFY(!m_window->IsDownloading());
        QVERIFY(!QFile::exists(part));
        QVERIFY(!QFile::exists(DownloadFolder() + "/plovix-setup.exe"));
        QTest::qWait(300);
        QVERIFY(m_opened.isEmpty());
    }

    void ForcedUpdateCannotBeClosed()
    {
        // With a forced update, the close button is refused: one log line, and the window stays
        // visible.
        Nexus::GetProfile()->SetUpdateForce(true);
        Offer(m_service.HttpsUrl(kInstaller));
        LogCapture log;
        QTest::mouseClick(Part<QPushButton>(m_window.get(), "btnClose"), Qt::LeftButton);
        QCOMPARE(log.Count("downLoadExeFile, curr version need force update, or cannot enter room"), 1);
        QVERIFY(m_window->isVisible());
    }

    // A forced update whose installer the desktop cannot run: the text says
    // where the file is and to install it by hand, and closing ends the
    // program instead of locking the user out.
    void FailedHandOverOfAForcedUpdateLetsTheUserOut()
    {
        // A forced update whose installer the opener refuses to run.
        Nexus::GetProfile()->SetUpdateForce(true);
        m_openResult = false;
        Offer(m_service.HttpsUrl(kInstaller));
        Click();
        QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1, 15000);
        const QString text = LabelText("labelD");
        // The text must name the file and the download folder in native separators and ask for a
        // manual install. It must not contain WIN in any case.
        QVERIFY2(text.contains("plovix-setup.exe") && text.contains(QDir::toNativeSeparators(DownloadFolder()))
                && text.contains("手动安装") && !text.contains("WIN", Qt::CaseInsensitive),
            qPrintable(text));
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_quits, 0);
        // Closing now calls the quit handler instead of being refused.
        QTest::mouseClick(Part<QPushButton>(m_window.get(), "btnClose"), Qt::LeftButton);
        QCOMPARE(m_quits, 1);
        TestSupport::SaveScreenshot(m_window.get(), "updater-handover-failed");
    }

    void DraggingMovesTheWindow()
    {
        Offer(m_service.HttpsUrl(kInstaller));
        m_window->move(100, 100);
        const QPoint start = m_window->pos();
        const QPoint inside(300, 20);
        // Events are built by hand and sent straight to the window. The local position stays fixed
        // and only the global point changes, which is what the window's drag handling follows.
        auto send = [&](QEvent::Type type, const QPoint& global, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent event(type, inside, global, button, buttons, Qt::NoModifier);
            QApplication::sendEvent(m_window.get(), &event);
        };
        const QPoint global = m_window->mapToGlobal(inside);
        // Press, two moves, release: the window ends offset by the last pointer offset from the
        // press, (45,25).
        send(QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, global + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, global + QPoint(45, 25), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, global + QPoint(45, 25), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(m_window->pos(), start + QPoint(45, 25));
        // Released: moving no longer drags.
        send(QEvent::MouseMove, global + QPoint(90, 90), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(m_window->pos(), start + QPoint(45, 25));
    }
};

PLOVIX_TEST(TestUpdaterWindow)
#include "tst_UpdaterWindow.moc"
