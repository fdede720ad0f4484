/*
 * A course card for one school session. Its enter button sends a room entry to the data manager in
 * that object's thread, and its details button opens a web page built from a template, the school
 * label and the session id. While the start is still early, a hint shows over the enter button on
 * hover. eventFilter watches only that button; once the start is no longer early it clears the
 * button's style and stops watching, so the hint never shows again on this card. LayoutIn
 * positions the hint from the button's geometry after the base layout has placed it.
 */
#include "SchoolItem.h"

#include "app/Nexus.h"
#include "entry/CourseCards.h"
#include "entry/SchoolEntryWidget.h"
#include "entry/WebLink.h"
#include "session/DataManager.h"

#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

SchoolItem::SchoolItem(QWidget* parent)
    : CourseItem(QRect(270, 103, 400, 20), QStringLiteral("SchoolItem"), parent)
{
    // Created hidden; only eventFilter shows it.
    m_hint = new QLabel(QStringLiteral("课前1小时才能进入哦~"), this);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setStyleSheet(QStringLiteral(
        "color: #ffffff;border-radius: 4px;background-color:rgba(0,0,0,0.7);font:16px Microsoft YaHei;"));
    m_hint->hide();
    // Filtering the enter button brings its Enter and Leave events to eventFilter below.
    m_action->installEventFilter(this);
    connect(m_action, &QPushButton::clicked, this, &SchoolItem::OnRoomEntry);
    connect(m_details, &QPushButton::clicked, this, &SchoolItem::OnRoomDetails);
}

void SchoolItem::SetEnterText(const QString& text)
{
    m_action->setText(text);
}

void SchoolItem::SetEnterStyle(const QString& styleSheet)
{
    m_action->setStyleSheet(styleSheet);
}

QString SchoolItem::GetEnterText() const
{
    return m_action->text();
}

QString SchoolItem::GetEnterStyle() const
{
    return m_action->styleSheet();
}

void SchoolItem::LayoutIn(QListWidget* list)
{
    CourseItem::LayoutIn(list);
    // Centred over the enter button, whatever the card's width.
    m_hint->setGeometry(m_action->geometry().center().x() - 92, 15, 184, 32);
    // Raised so the hint stacks above the button and any sibling laid out after it.
    m_hint->raise();
}

void SchoolItem::OnRoomEntry()
{
    // While m_onLeave is set, a click queues nothing at all.
    if (m_onLeave)
        return;
    // The session is copied over in the session thread, in order with a
    // course-list refresh that may rewrite the same room fields.
    if (DataManager* data = Nexus::GetDataManager()) {
        // The queued lambda holds only the data manager and a copy of the id, so it never reads
        // this card when it runs.
        const QString id = GetSessionId();
        QMetaObject::invokeMethod(
            data, [data, id] { data->OnRoomEntry(id); }, Qt::QueuedConnection);
    }
}

void SchoolItem::OnRoomDetails()
{
    SchoolEntryWidget* home = Nexus::GetSchoolEntryWidget();
    // Without the entry widget the school label is empty; an invalid result opens nothing.
    const QUrl url = CourseCards::SiteUrl(m_detailsTemplate, home ? home->GetSchoolLabel() : QString(), GetSessionId());
    if (url.isValid())
        WebLink::Open(url, this);
}

bool SchoolItem::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_action) {
        if (event->type() == QEvent::Leave) {
            if (m_hint->isVisible())
                m_hint->hide();
        } else if (event->type() == QEvent::Enter) {
            // IsEarly is given the current time in whole seconds since the epoch.
            if (CourseCards::IsEarly(m_startTime, QDateTime::currentSecsSinceEpoch())) {
                m_hint->show();
                m_hint->raise();
            } else {
                // The hour has come: red for good, and no more checks.
                m_action->setStyleSheet(QString());
                m_action->removeEventFilter(this);
            }
        }
    }
    // Events are always passed on to the base, never consumed here.
    return CourseItem::eventFilter(watched, event);
}
