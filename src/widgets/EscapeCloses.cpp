#include "EscapeCloses.h"

#include <QShortcut>
#include <QWidget>

namespace EscapeCloses {

void Install(QWidget* popup, std::function<void()> close)
{
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), popup, nullptr, nullptr, Qt::WindowShortcut);
    // Two pop-ups shown at once share the key: each press closes one.
    QObject::connect(shortcut, &QShortcut::activated, popup, close);
    QObject::connect(shortcut, &QShortcut::activatedAmbiguously, popup, close);
}

} // namespace EscapeCloses
