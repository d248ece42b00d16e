// Requests a workstation sends for the three steps of a teacher's day: signing in,
// opening the ИС-24-1 sheet (Базы данных {3}, Экзамен, the autumn semester of the current
// academic year), and saving one mark with its history, on both backends.
//
// Each figure comes from whole sessions on a fresh demo: sign in only; sign in and open;
// sign in, open and save. A step's figure is the difference between a session with it
// and the one without it.
//   requests: what qor28-server received, the sum of the request counts it logs for each
//             connection when the connection closes (FreeTDS only);
//   batches:  the entries of the statement trace (QOR28_SQL_TRACE), each one batch or
//             procedure call the program handed to its backend: for the embedded engine,
//             the requests the program makes of it.

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <memory>

#include "Demo.h"
#include "bench/QtBenchMain.h"
#include "data/LoginContext.h"
#include "data/TDM_ZOL_3.h"
#include "sheet/TForm2.h"
#include "signin/TForm8.h"
#include "tests/support/DemoSite.h"
#include "tests/support/TdsServerProcess.h"
#include "tests/support/TempFolder.h"
#include "ui/DataGrid.h"
#include "ui/LookupComboBox.h"
#include "ui/LookupListModel.h"
#include "ui/MessageService.h"

namespace {

using testsupport::Backend;

struct Counts {
    long requests = 0;
    long batches = 0;
};

void clickRow(ui::LookupComboBox* list, int row) {
    if (!list->isEnabled() || row < 0)
        throw std::runtime_error("cannot choose in " + list->objectName().toStdString());
    list->showPopup();
    QAbstractItemView* view = list->view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(row, 0)).center());
}

void pickKey(ui::LookupComboBox* list, const db::Value& key) {
    clickRow(list, static_cast<ui::LookupListModel*>(list->model())->rowOfKey(key));
}

void pickText(ui::LookupComboBox* list, const QString& text) {
    clickRow(list, list->findText(text));
}

// One session of `steps` steps (1 to 3) on a fresh demo reached through `backend`.
Counts session(Backend backend, int steps) {
    testsupport::TempFolder folder;
    const QString trace = folder.file(QStringLiteral("trace.sql"));
    Counts counts;
    QStringList messages;
    ui::MessageService::setResponder([&](const ui::Message& m) {
        messages << m.text;
        return QMessageBox::Ok;
    });
    {
        testsupport::DemoSite site(folder.path().toStdString(), backend);
        ::setenv("QOR28_SQL_TRACE", trace.toLocal8Bit().constData(), 1);
        {
            data::loginContext() = {};
            data::TDM_ZOL_3 dm;
            ui::Application::setShowMainForm(false);
            signin::TForm8::shownHook() = [](signin::TForm8& f) {
                QTimer::singleShot(0, &f, [&f] {
                    f.Login_Edit->setText(QString::fromLatin1(server::qor::demo::mainTeacher));
                    f.Password_Edit->setText(QString::fromLatin1(server::qor::demo::password));
                    f.SpeedButton2->click();
                });
            };
            auto form = std::make_unique<sheet::TForm2>(dm, folder.path());
            signin::TForm8::shownHook() = {};
            if (!ui::Application::showMainForm()) throw std::runtime_error("the sign-in failed");
            if (steps >= 2) {
                pickKey(form->DBLookupComboBox1,
                        std::int64_t{server::qor::currentAcademicYear() - 2000});
                pickKey(form->DBLookupComboBox10, std::int64_t{10});
                pickText(form->DBLookupComboBox11, QStringLiteral("Базы данных {3}"));
                pickText(form->DBLookupComboBox9, QStringLiteral("ИС-24-1"));
                pickText(form->DBLookupComboBox3, QStringLiteral("Ведомость"));
            }
            if (steps >= 3) {
                db::Dataset& sheet = dm.ADO_SP_Sort;
                if (!sheet.locate("student", db::Value(std::string("Кусаинов Алихан Ерболович"))))
                    throw std::runtime_error("the demo student is not on the sheet");
                ui::DataGrid* grid = form->KXDBGridEh1;
                const int m3 = grid->indexOfColumn(grid->columnByField(QStringLiteral("m3")));
                if (!grid->commitCell(sheet.currentRow(), m3, QStringLiteral("21")))
                    throw std::runtime_error("the mark was refused");
                form->SpeedButton2->click();
            }
            form.reset();
            data::loginContext() = {};
        }
        ::unsetenv("QOR28_SQL_TRACE");
        if (auto* server = site.server()) {
            server->stop();  // every connection closed and counted in the log
            static const QRegularExpression closed(
                QStringLiteral(" closed: .*, (\\d+) requests?, "));
            auto lines =
                QRegularExpression(closed).globalMatch(QString::fromStdString(server->log()));
            while (lines.hasNext()) counts.requests += lines.next().captured(1).toLong();
        }
    }
    ui::MessageService::setResponder({});
    if (!messages.isEmpty())
        throw std::runtime_error("the session showed: " + messages.join('|').toStdString());
    QFile f(trace);
    if (f.open(QIODevice::ReadOnly))
        counts.batches = QString::fromUtf8(f.readAll()).split('\n').count(QStringLiteral("GO"));
    return counts;
}

void RoundTrips(benchmark::State& state) {
    const auto backend = static_cast<Backend>(state.range(0));
    const int step = static_cast<int>(state.range(1));
    Counts with, without;
    for (auto _ : state) {
        with = session(backend, step);
        without = step > 1 ? session(backend, step - 1) : Counts{};
    }
    if (backend == Backend::FreeTds)
        state.counters["requests"] = static_cast<double>(with.requests - without.requests);
    state.counters["batches"] = static_cast<double>(with.batches - without.batches);
    const char* steps[] = {"", "sign-in", "open IS-24-1", "save one mark"};
    state.SetLabel(testsupport::backendName(backend) + ": " + steps[step]);
}
BENCHMARK(RoundTrips)
    ->ArgsProduct({{static_cast<long>(Backend::Embedded), static_cast<long>(Backend::FreeTds)},
                   {1, 2, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runQtBenchmarks(argc, argv);
}
