#pragma once
// What the test programs and the test participant check as they end.
#include <QString>

namespace ProcessFaults {
// Runs the sanitizers' leak check now (and not again at exit), once no
// thread has come or gone for a moment; nothing in other builds.
void CheckLeaksWhileCalm();
// A fault seen outside any test function, such as a test participant's
// process that crashed or whose sanitizer reported: printed at once, and
// the test program ends failed.
void Note(const QString& text);
bool AnyNoted();
} // namespace ProcessFaults
