/*
 * Decides whether an exception is a network db::Error and, if so, shows one warning box, staying
 * silent for repeats that arrive within kQuietMs after the last box was shown. networkError
 * rethrows the exception and classifies it, and also reports whether it was a timeout. lastShown
 * is a single elapsed timer shared by every call.
 */
#include "ui/ConnectionNotice.h"

#include <QElapsedTimer>
#include <QMessageBox>

#include "db/Error.h"
#include "ui/Application.h"
#include "ui/MessageService.h"

namespace ui {

namespace {

// Failures closer than this to the last notice belong to the same action.
constexpr qint64 kQuietMs = 1000;

QElapsedTimer& lastShown() {
    static QElapsedTimer timer;
    return timer;
}

// The pointer refers to the exception object kept alive by `error`, and callers only test it
// against null. `timeout` is written only when the error is a network failure.
const db::Error* networkError(std::exception_ptr error, bool& timeout) {
    try {
        std::rethrow_exception(error);
    } catch (const db::Error& e) {
        if (!db::isConnectionFailure(e)) return nullptr;
        timeout = db::isTimeout(e);
        return &e;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

bool ConnectionNotice::isConnectionFailure(std::exception_ptr error) {
    bool timeout = false;
    // A null exception_ptr must not be rethrown, so it is tested first.
    return error && networkError(error, timeout) != nullptr;
}

bool ConnectionNotice::showIfConnectionFailure(std::exception_ptr error) {
    bool timeout = false;
    if (!error || !networkError(error, timeout)) return false;
    QElapsedTimer& last = lastShown();
    // A timer that is not valid (never started, or reset) always lets the box show. For example,
    // if a box closed at time t, a failure at t+400 ms returns true with no box, and one at t+1200
    // ms shows the box again. In both cases the caller treats the failure as handled.
    if (last.isValid() && last.elapsed() < kQuietMs) return true;
    MessageService::show(Application::title(), timeout ? timeoutText() : lostText(),
                         QMessageBox::Warning);
    // Counted from when the box closes: what failed while it was open is the same action.
    last.start();
    return true;
}

QString ConnectionNotice::lostText() {
    return QStringLiteral(
        "Связь с сервером потеряна. Введённые значения сохранены в таблице, но ещё не "
        "записаны на сервер. При следующем действии программа подключится снова; "
        "сохраните строку ещё раз.");
}

QString ConnectionNotice::timeoutText() {
    return QStringLiteral(
        "Сервер не ответил вовремя, запрос отменён. Введённые значения сохранены в таблице, "
        "но ещё не записаны на сервер; повторите действие позже.");
}

QString ConnectionNotice::unreachableText(const QString& server) {
    return QStringLiteral(
               "Не удаётся связаться с сервером «%1». Проверьте подключение к сети "
               "и повторите вход.")
        .arg(server);
}

void ConnectionNotice::reset() {
    // Makes isValid false, which the quiet-window test treats as "never shown".
    lastShown().invalidate();
}

}  // namespace ui
