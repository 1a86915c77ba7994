#include "shared/main_window_ref.h"

#include "shared/numbers.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace {
QPointer<QWidget>& mainForm() {
    static QPointer<QWidget> form;
    return form;
}
}  // namespace

QWidget* Module1_MainForm() { return mainForm().data(); }

void Module1_SetMainForm(QWidget* form) { mainForm() = form; }

void Misc_CenterOverMainForm(QWidget* window) {
    if (!window) return;
    QRect over;
    if (QWidget* main = Module1_MainForm(); main && main->isVisible()) {
        over = main->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        over = screen->availableGeometry();
    } else {
        return;
    }
    // Creating the native window lets the platform report the frame; where the
    // window manager tells it only after the first show, the client size stands in.
    if (window->isWindow()) window->winId();
    const QSize outer = window->frameGeometry().size();
    window->move(over.left() + Num_ToInt32((over.width() - outer.width()) / 2.0),
                 over.top() + Num_ToInt32((over.height() - outer.height()) / 2.0));
}

QWidget* Misc_DialogOwner() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return Module1_MainForm();
}
