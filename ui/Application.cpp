/*
 * A QApplication whose notify catches any exception thrown while an event is delivered and turns
 * it into a message box through showException. The title, the show-main-form flag and the
 * terminated flag live in one function-local static State, reached through static accessors, so no
 * Application instance is needed to read or set them. installRussianQtTexts loads Qt's own Russian
 * translation at most once per process.
 */
#include "ui/Application.h"

#include <QLibraryInfo>
#include <QString>
#include <QTranslator>
#include <memory>

#include "db/Error.h"
#include "ui/ConnectionNotice.h"
#include "ui/MessageService.h"

namespace ui {

namespace {
struct State {
    QString title;
    bool showMainForm = true;
    bool terminated = false;
};
State& state() {
    static State s;
    return s;
}
}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::installRussianQtTexts() {
    // Remembers the translator once it is installed. A failed load leaves it null, so a later call
    // tries again.
    static QTranslator* installed = nullptr;
    if (installed) return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_ru"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    if (!QCoreApplication::installTranslator(translator.get())) return false;
    // Ownership is released only after both the load and the installation succeed. On either
    // failure the unique_ptr deletes the translator.
    installed = translator.release();  // lives as long as the program
    return true;
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showException(std::current_exception());
    }
    // Reached only after an exception has been shown. The event is then reported to Qt as not
    // handled.
    return false;
}

void Application::showException(std::exception_ptr error) {
    try {
        // Rethrowing lets the catch clauses pick by type, in the order written: db::Abort first,
        // then db::Error, then std::exception, and anything else last.
        std::rethrow_exception(error);
    } catch (const db::Abort&) {
        // A refusal that has already told the teacher why, or needs no words.
    } catch (const db::Error& e) {
        // The network's failures get one plain notice (and one per action), not the
        // driver's English text.
        if (ConnectionNotice::showIfConnectionFailure(std::current_exception())) return;
        // A db::Error that is not a network failure shows its own text.
        MessageService::show(title(), QString::fromUtf8(e.what()), QMessageBox::Critical);
    } catch (const std::exception& e) {
        MessageService::show(title(), QString::fromUtf8(e.what()), QMessageBox::Critical);
    } catch (...) {
        MessageService::show(title(), QStringLiteral("Непредвиденная ошибка программы."),
                             QMessageBox::Critical);
    }
}

QString Application::title() {
    return state().title;
}

void Application::setTitle(const QString& title) {
    state().title = title;
    // The Qt application name follows the title.
    QCoreApplication::setApplicationName(title);
}

bool Application::showMainForm() {
    return state().showMainForm;
}

void Application::setShowMainForm(bool on) {
    state().showMainForm = on;
}

void Application::terminate() {
    // The flag is set before the event loop is asked to quit, so terminated() already reads true
    // when the loop returns.
    state().terminated = true;
    QCoreApplication::quit();
}

bool Application::terminated() {
    return state().terminated;
}

}  // namespace ui
