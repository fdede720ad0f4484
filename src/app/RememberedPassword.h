#pragma once

#include <QString>
#include <functional>

class QObject;

// The password the login remembers for its user name. It is kept in the
// desktop's secret store (the Secret Service), under the service "plovix"
// and the user name; the settings file keeps the user name only. A password
// still found in the settings file ("UserPwd") moves into the store once the
// store answers. Where the desktop offers no store (no session bus, no
// keyring), the password stays in the settings file as it always was, in
// Base64 in a file that only its owner reads, and one log line per run says
// so.
//
// GUI thread only. The store is asked over D-Bus: every call returns at once
// and its work ends in the thread's event loop; the calls are carried out in
// the order they were made.
namespace RememberedPassword {

// The password remembered for userName, empty when there is none, handed to
// done in the thread's event loop once it is known (and a password found in
// the settings file has been moved); done is not called when receiver is
// gone by then.
void Fetch(const QString& userName, QObject* receiver, std::function<void(const QString& password)> done);
// Remembers password for userName.
void Keep(const QString& userName, const QString& password);
// Remembers no password for userName any more, neither in the store nor in
// the settings file.
void Forget(const QString& userName);

} // namespace RememberedPassword
