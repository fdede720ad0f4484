/*
 * Sets a style sheet on a widget only when it differs.
 */
#include "StyleSheet.h"

#include <QWidget>

namespace StyleSheet {

void Apply(QWidget* widget, const QString& sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

} // namespace StyleSheet
