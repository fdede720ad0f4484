/*
 * Lays out the room's right column, with the stream player's tiles at the top and the chat below
 * them, in the width RoomColumns gives for the window. SetupLayout does nothing in login phase 1
 * or when the area cannot be moved into the window. When the column's own geometry changes, a
 * visible menu bar is told to follow the columns. CleanUp is wired to OnCleanUp, which clears the
 * player and the chat and hides the area.
 */
#include "RightArea.h"

#include "app/Nexus.h"
#include "app/Profile.h"
#include "room/MenuBar.h"
#include "room/MiddleArea.h"
#include "room/RoomColumns.h"
#include "widgets/Placement.h"

#include <QFontMetrics>
#include <QTabBar>

RightArea::RightArea(QWidget* parent)
    : QLabel(parent)
    , m_chatWidget(this)
    , m_player(this)
{
    setObjectName(QStringLiteral("RIGHT_AREA"));
    setStyleSheet(QStringLiteral("#RIGHT_AREA{background-color:%1;border-left-width: 0px;border-left-color: "
                                 "red;border-left-style: solid;}")
                      .arg(QStringLiteral("#FAFBFC")));
    connect(this, &RightArea::CleanUp, this, &RightArea::OnCleanUp);
}

void RightArea::SetupLayout(QWidget* window)
{
    // Phase 1: the class room has just been left.
    if (Profile* profile = Nexus::GetProfile()) {
        if (profile->GetLoginPhase() == 1)
            return;
    }
    // If the move fails, the area keeps its old place and nothing is laid out.
    if (!Placement::MoveInto(this, window, "[Error], in RightArea::SetupLayout, _widget is NULL"))
        return;

    const int w = window->width();
    const int h = window->height();
    const int column = RoomColumns::For(w).right;
    // Each tile is three quarters of the column's width high: a 320-pixel column gives 240-pixel
    // tiles.
    const int tile = static_cast<int>(column * 0.75);
    const QRect before = geometry();
    // The column starts under the window's 40-pixel top strip and runs down to the bottom edge.
    setGeometry(w - column, 40, column, h - 40);
    // The tool bar takes what the column leaves, whoever moved the column.
    if (geometry() != before) {
        if (MenuBar* bar = Nexus::GetMenuBar(); bar != nullptr && bar->isVisible())
            bar->FollowColumns();
    }

    const int tiles = m_player.GetCurStreamPlayerNum();
    // With more than two tiles the player keeps its place, and the chat starts a quarter of the
    // way down: h 760 gives 180.
    int chatTop = (h - 40) / 4;
    if (tiles <= 2) {
        if (m_player.parentWidget() != this)
            m_player.setParent(this);
        // Zero tiles still reserve one tile's height. Example with column 320: 0 or 1 tile gives
        // 240, 2 tiles give 480, and the chat then starts at the player's height.
        m_player.setGeometry(0, 0, column, tiles >= 1 ? tiles * tile : tile);
        m_player.setObjectName(QStringLiteral("_VK_PLAYER_"));
        m_player.setStyleSheet(QStringLiteral("#_VK_PLAYER_{background:%1; border-radius:4px;"
                                              "border-bottom-width: 1px;border-bottom-color: #e5e5e5;"
                                              "border-bottom-style: solid;}")
                                   .arg(QStringLiteral("#FAFBFC")));
        m_player.show();
        chatTop = m_player.height();
        emit m_player.PlayerSizeAdjust();
    }
    m_player.show();
    m_player.FollowShownTiles();

    m_chatWidget.UpdateUI(chatTop, this);
    m_chatWidget.show();
    show();
}

int RightArea::GetMinimumWidth() const
{
    int width = qMax(RoomColumns::kMinimumRight, m_chatWidget.minimumSizeHint().width());
    // The chat's two tabs ("聊天", "标记") are at least 8ex wide each by
    // their style; a large font needs more than the room's minimum.
    if (const QTabBar* tabs = m_chatWidget.findChild<QTabBar*>())
        width = qMax(width, 2 * 8 * QFontMetrics(tabs->font()).xHeight() + 2);
    return width;
}

void RightArea::OnCleanUp()
{
    m_player.OnCleanUp();
    m_chatWidget.OnCleanUp();
    hide();
}
