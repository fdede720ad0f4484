/*
 * Shared helpers for the test executables: they point the environment at a temporary home, read
 * figures from /proc, write files, start the hub, and inspect or drive widgets. HubTransfers
 * records the hub's transfer-end signals through queued connections, so its lists grow only while
 * its thread processes events. MessageCapture installs a message handler that appends each
 * message's text to one mutex-guarded list shared by every instance, then forwards the message to
 * the handler it replaced. UseHome and StartHub set process environment variables, so these affect
 * only what reads them afterwards.
 */
#include "TestSupport.h"

#include "app/AppFonts.h"
#include "app/Nexus.h"
#include "app/Profile.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QMutex>
#include <QPixmap>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QWidget>
#include <QtTest>

namespace TestSupport {

void UseHome(const QString& home)
{
    // Each folder is created under home. The runtime folder is then restricted to its owner
    // (0700), the permission an XDG runtime directory must have.
    const QStringList dirs { "config", "data", "cache", "runtime" };
    for (const QString& d : dirs)
        QDir().mkpath(home + "/" + d);
    QFile::setPermissions(home + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home + "/cache").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (home + "/runtime").toLocal8Bit());
}

void InstallFonts()
{
    AppFonts::Install();
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 StatusKb(const char* field)
{
    // The colon is part of the key so that a longer field name starting with the same letters does
    // not match. "VmRSS:   12345 kB" trims to "12345 kB", whose first word gives 12345. A missing
    // field or an unreadable file gives 0.
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : ReadFile(QStringLiteral("/proc/self/status")).split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

qint64 ResidentKb()
{
    return StatusKb("VmRSS");
}

QStringList ThreadNames()
{
    QStringList names;
    // Each folder under /proc/self/task is one thread. Its comm file holds the name followed by a
    // newline, which is trimmed here.
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        names << QString::fromUtf8(ReadFile(QStringLiteral("/proc/self/task/%1/comm").arg(task)).trimmed());
    return names;
}

bool WriteFile(const QString& path, const QByteArray& data)
{
    // The folder's creation is not checked; if it fails, open fails and false is returned. A short
    // write also returns false.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

Profile* StartHub(const QString& configHost)
{
    // The variable is set before the hub is first made, and Startup runs after Instance.
    qputenv("PLOVIX_CONFIG_HOST", configHost.toUtf8());
    Nexus::Instance();
    Nexus::Startup();
    return Nexus::GetProfile();
}

QStringList ComboEntries(const QComboBox* combo)
{
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    return entries;
}

QString ScreenshotFolder()
{
    const QString chosen = qEnvironmentVariable("PLOVIX_SCREENSHOT_DIR");
    return chosen.isEmpty() ? QStringLiteral(PLOVIX_BINARY_DIR "/screenshots") : chosen;
}

void Drag(QWidget* widget, const QList<QPoint>& path)
{
    // path must not be empty, and a single point gives a press and a release at the same place.
    // The moves are built by hand so each carries the left button as held, and sendEvent delivers
    // them at once, in order.
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, path.first());
    for (const QPoint& point : path.mid(1)) {
        QMouseEvent move(QEvent::MouseMove, point, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, path.last());
}

QString SaveScreenshot(QWidget* widget, const QString& name)
{
    // The result is empty for a null widget, a folder that cannot be made, or a failed save.
    if (!widget)
        return QString();
    const QString folder = ScreenshotFolder();
    if (!QDir().mkpath(folder))
        return QString();
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget->grab().save(path, "PNG") ? path : QString();
}

QString ShownAsText(const QString& text, bool rich)
{
    return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

QString ShownText(const QLabel* label)
{
    const Qt::TextFormat format = label->textFormat();
    // Markup is stripped only when the label's format is not plain text and its text looks like
    // markup to Qt.
    return ShownAsText(label->text(), format != Qt::PlainText && Qt::mightBeRichText(label->text()));
}

QString CutButton(QWidget* root)
{
    // Hidden buttons and buttons that let mouse events through are skipped. Each button's rect is
    // carried into every ancestor's coordinates up to root and checked against that ancestor's
    // rect. A button at x 90, 20 wide, in a parent 100 wide spans 90–109 and is reported as
    // objectName "text" in ParentClass. The check stops at a scroll area's viewport, since rows
    // may lie out of view there.
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        QRect area = button->rect();
        for (QWidget* widget = button; widget != root; widget = widget->parentWidget()) {
            area.translate(widget->pos());
            const QWidget* parent = widget->parentWidget();
            if (parent->objectName() == QLatin1String("qt_scrollarea_viewport"))
                break;
            if (!parent->rect().contains(area))
                return QStringLiteral("%1 \"%2\" in %3")
                    .arg(button->objectName(), button->text(),
                        QString::fromLatin1(button->parentWidget()->metaObject()->className()));
        }
    }
    return QString();
}

HubTransfers::HubTransfers()
{
    // With queued connections, an event is appended only when this object's thread runs its
    // events.
    connect(
        Nexus::Instance(), &Nexus::DownloadFinish, this,
        [this](int type, QString key) { finished << TransferEvent(type, key); }, Qt::QueuedConnection);
    connect(
        Nexus::Instance(), &Nexus::DownloadFailed, this,
        [this](int type, QString key) { failed << TransferEvent(type, key); }, Qt::QueuedConnection);
}

QList<TransferEvent> HubTransfers::Of(int type) const
{
    QList<TransferEvent> events;
    for (const TransferEvent& event : finished) {
        if (event.first == type)
            events << event;
    }
    return events;
}

int HubTransfers::EndsOf(int type) const
{
    // The count is the finished events of the type plus the failed ones of the same type.
    int ends = Of(type).size();
    for (const TransferEvent& event : failed)
        ends += event.first == type ? 1 : 0;
    return ends;
}

namespace {
QMutex s_captureLock;
QStringList s_captured;
QtMessageHandler s_chained = nullptr;
} // namespace

MessageCapture::MessageCapture()
{
    // Construction clears what earlier captures collected, since the list is shared.
    QMutexLocker lock(&s_captureLock);
    s_captured.clear();
    m_previous = qInstallMessageHandler(&MessageCapture::Handle);
    s_chained = m_previous;
}

MessageCapture::~MessageCapture()
{
    // The replaced handler is reinstalled first. A message already past the lock still goes to the
    // handler it read there.
    qInstallMessageHandler(m_previous);
    QMutexLocker lock(&s_captureLock);
    s_chained = nullptr;
}

void MessageCapture::Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // The text is recorded and the next handler read under the lock, but that handler runs outside
    // the lock. This way a handler that logs again does not block on the non-recursive mutex.
    QtMessageHandler next = nullptr;
    {
        QMutexLocker lock(&s_captureLock);
        s_captured << text;
        next = s_chained;
    }
    if (next)
        next(type, context, text);
}

QStringList MessageCapture::Lines() const
{
    QMutexLocker lock(&s_captureLock);
    // Returns a copy taken under the lock.
    return s_captured;
}

int MessageCapture::Count(const QString& text) const
{
    QMutexLocker lock(&s_captureLock);
    // Counts the lines that contain text anywhere, each line at most once. The lines "a b", "ab"
    // and "c" give 2 for "a".
    int count = 0;
    for (const QString& line : qAsConst(s_captured))
        count += line.contains(text) ? 1 : 0;
    return count;
}

void MessageCapture::Clear()
{
    QMutexLocker lock(&s_captureLock);
    s_captured.clear();
}

} // namespace TestSupport
