#pragma once

class QString;
class QWidget;

// Style sheets set on the widgets of a screen laid out again and again.
namespace StyleSheet {

// Gives widget sheet unless it holds it already: Qt styles the widget and
// every widget inside it afresh at each set, also for the same sheet.
void Apply(QWidget* widget, const QString& sheet);

} // namespace StyleSheet
