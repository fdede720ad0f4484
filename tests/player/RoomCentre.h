#pragma once

#include "app/Nexus.h"
#include "player/AvPlayer.h"
#include "player/av/AudioOutput.h"
#include "room/MiddleArea.h"
#include "whiteboard/QtAvPlayerItem.h"
#include "whiteboard/QtAvPlayerList.h"

#include <QWidget>

// The centre panel in a window, registered with the hub as the class room
// registers it.
class RoomCentre
{
public:
    // The window first: the panel goes into it and must go before it.
    QWidget window;
    MiddleArea middle;

    void Register()
    {
        plxav::AudioOutput::setDefaultBackends({ QStringLiteral("null") });
        Nexus::Instance();
        Nexus::SetMiddleArea(&middle);
        Nexus::SetQtAvPlayerList(middle.GetQtAvPlayerList());
        Nexus::SetPresentationList(middle.GetPresentationList());
    }
    void LayOut()
    {
        window.resize(1366, 768);
        middle.SetupLayout(&window);
        window.show();
    }
    AvPlayer* Player() const { return middle.GetAvPlayer(); }
    bool PlayerOf(const QString& mediaId) const { return Player() != nullptr && Player()->GetMediaId() == mediaId; }
    QtAvPlayerItem* Row() { return middle.GetQtAvPlayerList()->GetLastFocusBuddy(); }
};
