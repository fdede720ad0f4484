#pragma once

class QDialog;
class QUrl;
class QWidget;

// Opens a web page in the desktop's browser. Where none opens it (no
// browser, no desktop session), a small dialog over the window of `over`
// shows the address, selected, for the user to copy into a browser
// elsewhere. GUI thread.
namespace WebLink {

void Open(const QUrl& url, QWidget* over);
// The dialog with the address (its line edit "address"), null until one
// was needed.
QDialog* AddressDialog();

} // namespace WebLink
