/*
 * Opens a URL through the shell and, when that fails, shows one shared dialog that holds the
 * address, fully encoded and selected, for the user to copy. The dialog sits over the window of
 * `over`, or over the main window when `over` is null. It deletes itself on close, and a later
 * call builds a fresh one. Asker records the widget that asked, and GiveKeysBack reactivates it
 * once the dialog finishes. AddressDialog returns the current dialog.
 */
#include "WebLink.h"

#include "app/MainWindow.h"
#include "app/Nexus.h"
#include "platform/Shell.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace WebLink {

namespace {

// One dialog serves every call. Because of WA_DeleteOnClose, this QPointer turns null once the
// dialog is deleted, which tells Open to build another.
QPointer<QDialog>& Dialog()
{
    static QPointer<QDialog> dialog;
    return dialog;
}

// What asked for the dialog: the keys go back to it when the dialog closes.
QPointer<QWidget>& Asker()
{
    static QPointer<QWidget> asker;
    return asker;
}

// The desktop need not hand the keys back to the window under a closed
// dialog, and a pop-up there would not hear Esc until clicked.
void GiveKeysBack()
{
    QWidget* asker = Asker();
    // Nothing is given back when the asker has been deleted (the QPointer reads null) or its
    // window is hidden.
    if (asker == nullptr || !asker->window()->isVisible())
        return;
    asker->window()->activateWindow();
    if (asker->isVisible())
        asker->setFocus(Qt::ActiveWindowFocusReason);
}

QDialog* MakeDialog(QWidget* window)
{
    auto* dialog = new QDialog(window, Qt::Dialog | Qt::WindowCloseButtonHint);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("打开网页"));
    dialog->setMinimumWidth(440);
    dialog->setStyleSheet(QStringLiteral("QDialog{background:#ffffff;}QLabel{color:#333333;font:14px Microsoft "
                                         "YaHei;}QLineEdit{color:#333333;font:14px Microsoft YaHei;border:1px solid "
                                         "#dddddd;border-radius:2px;padding:6px;}"));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    auto* hint = new QLabel(QStringLiteral("没有浏览器能打开这个网页，请复制地址到浏览器中打开："), dialog);
    hint->setWordWrap(true);
    column->addWidget(hint);
    auto* address = new QLineEdit(dialog);
    address->setObjectName(QStringLiteral("address"));
    address->setReadOnly(true);
    column->addWidget(address);
    auto* close = new QPushButton(QStringLiteral("确定"), dialog);
    close->setCursor(Qt::PointingHandCursor);
    close->setFixedSize(106, 36);
    close->setStyleSheet(
        QStringLiteral("QPushButton{background-color:#f74945;border:1px solid "
                       "#f74945;border-radius:4px;color:#ffffff;font:16px Microsoft "
                       "YaHei;}QPushButton:hover{background-color:#ff9999;border:1px solid #ff9999;}"));
    column->addWidget(close, 0, Qt::AlignRight);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    // finished fires on accept from the button and also on reject from Esc or the title-bar close,
    // so the keys go back either way.
    QObject::connect(dialog, &QDialog::finished, dialog, &GiveKeysBack);
    return dialog;
}

} // namespace

void Open(const QUrl& url, QWidget* over)
{
    if (Shell::OpenUrl(url))
        return;
    QWidget* window = over != nullptr ? over->window() : Nexus::GetMainWindow();
    Asker() = over != nullptr ? over : window;
    QPointer<QDialog>& dialog = Dialog();
    // deleteLater leaves the QPointer non-null until the event loop runs. The next test therefore
    // compares the parent again instead of only checking for null.
    if (dialog != nullptr && dialog->parentWidget() != window)
        dialog->deleteLater();
    if (dialog == nullptr || dialog->parentWidget() != window)
        dialog = MakeDialog(window);
    // This lookup depends on the object name set in MakeDialog. If either name changes, address is
    // null here.
    auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("address"));
    address->setText(url.toString(QUrl::FullyEncoded));
    // Putting the cursor at the start first makes a long address show its beginning while it is
    // selected.
    address->setCursorPosition(0);
    address->selectAll();
    // raise and activateWindow bring a dialog that is already open back in front when Open is
    // called again.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    address->setFocus();
}

QDialog* AddressDialog()
{
    return Dialog();
}

} // namespace WebLink
