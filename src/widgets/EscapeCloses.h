#pragma once

#include <functional>

class QWidget;

// Esc closes a pop-up laid over the main window while it shows, wherever
// the keyboard focus is in that window: the pop-ups' own buttons take none.
namespace EscapeCloses {

void Install(QWidget* popup, std::function<void()> close);

} // namespace EscapeCloses
