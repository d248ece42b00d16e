// The teacher's main steps over a slow network: the program signs in, opens the 300-student
// sheet, saves one mark with its history and dates the whole sheet, through the FreeTDS
// driver to qor28-server, with a link between them that adds half the round trip to every
// packet each way (5, 20 and 50 ms round trips). Beside each time: the requests (round
// trips) the step needed, as the link counted them.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QDate>
#include <QDateTimeEdit>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Demo.h"
#include "bench/QtBenchMain.h"
#include "bench/sheet/LargeSheet.h"
#include "tests/support/LinkProxy.h"
#include "tests/support/TdsServerProcess.h"

namespace {

namespace fs = std::filesystem;
using benchsheet::kStudents;

// The demo with the large sheet, served by qor28-server behind the link; the program's
// bootstrap file names the link.
struct Site {
    Site() {
        dir = fs::temp_directory_path() / ("qor28-bench-network-" + std::to_string(::getpid()));
        fs::create_directories(dir / "Data");
        std::ofstream(dir / "odbcinst.ini")
            << "[FreeTDS]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so\n";
        ::setenv("ODBCSYSINI", dir.c_str(), 1);
        ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
        const std::string database = (dir / "QOR.db").string();
        server::qor::install();
        server::qor::createDemo(database);
        benchsheet::addLargeSheet(database);
        server = std::make_unique<testsupport::TdsServerProcess>(database);
        link = std::make_unique<testsupport::LinkProxy>(server->port(), testsupport::LinkSettings{},
                                                        std::chrono::seconds(3600));
        server::qor::writeBootstrap((dir / "Data" / "QOR").string(), server::qor::demo::bootLogin,
                                    server::qor::demo::bootPassword, link->dataSource(), "QOR");
    }
    ~Site() {
        link.reset();
        server.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void setRoundTrip(int ms) {
        link->setSettings({.oneWayDelay = std::chrono::microseconds(ms * 500)});
    }

    fs::path dir;
    std::unique_ptr<testsupport::TdsServerProcess> server;
    std::unique_ptr<testsupport::LinkProxy> link;
};

Site& site() {
    static Site s;
    return s;
}

// The main window signed in as the demo teacher through the link, everything but the
// sheet form chosen (the large sheet's discipline and group).
struct Window {
    Window() {
        ui::MessageService::setResponder([this](const ui::Message& m) {
            if (m.icon == QMessageBox::Question) return QMessageBox::Yes;
            messages += m.text.toStdString() + "\n";
            return QMessageBox::Ok;
        });
        signIn();
        benchsheet::Window::chooseUpToSheet(*form, QStringLiteral("Нагрузочная дисциплина {5}"),
                                            QStringLiteral("БЕНЧ-300"));
        if (!messages.empty()) throw std::runtime_error(messages);
    }
    ~Window() {
        form.reset();
        ui::MessageService::setResponder({});
    }

    // Start-up to the main window: the sign-in window signs the teacher in.
    void signIn() {
        form.reset();
        signin::TForm8::shownHook() = [](signin::TForm8& f) {
            QTimer::singleShot(0, &f, [&f] {
                f.Login_Edit->setText(QStringLiteral("a.ivanova"));
                f.Password_Edit->setText(QString::fromLatin1(server::qor::demo::password));
                f.SpeedButton2->click();
            });
        };
        form = std::make_unique<sheet::TForm2>(dm, QString::fromStdString(site().dir.string()));
        signin::TForm8::shownHook() = {};
        form->setWindowState(Qt::WindowNoState);
        form->resize(1280, 800);
        form->show();
        if (!dm.ADO_ZOL.isOpen()) throw std::runtime_error("not signed in: " + messages);
    }

    void open() {
        form->DBLookupComboBox3Click();
        const db::Dataset* rows = form->KXDBGridEh1->dataset();
        if (!messages.empty() || !rows || rows->recordCount() != kStudents)
            throw std::runtime_error("the sheet did not load: " + messages);
    }

    std::string messages;
    data::TDM_ZOL_3 dm;
    std::unique_ptr<sheet::TForm2> form;
};

// Runs `step` once per iteration at the round trip of the benchmark's argument, and
// reports the requests per iteration beside the time.
template <class Prepare, class Step>
void overTheLink(benchmark::State& state, Prepare prepare, Step step) {
    try {
        site().setRoundTrip(0);
        Window w;
        prepare(w);
        site().setRoundTrip(static_cast<int>(state.range(0)));
        std::uint64_t requests = 0;
        for (auto _ : state) {
            std::uint64_t before = site().link->requests();
            step(w);
            requests += site().link->requests() - before;
        }
        site().setRoundTrip(0);
        if (!w.messages.empty()) state.SkipWithError(w.messages.c_str());
        state.counters["rtt_ms"] = static_cast<double>(state.range(0));
        state.counters["requests"] =
            static_cast<double>(requests) / static_cast<double>(state.iterations());
    } catch (const std::exception& e) {
        site().setRoundTrip(0);
        state.SkipWithError(e.what());
    }
}

void SignInToMainWindow(benchmark::State& state) {
    overTheLink(
        state, [](Window&) {}, [](Window& w) { w.signIn(); });
}

void OpenSheet300(benchmark::State& state) {
    overTheLink(
        state, [](Window& w) { w.open(); }, [](Window& w) { w.open(); });
}

// One mark changed and saved: the save rules, the write-back and its history rows.
void SaveOneMark(benchmark::State& state) {
    int n = 0;
    overTheLink(
        state, [](Window& w) { w.open(); },
        [&n](Window& w) {
            db::Dataset& sheet = w.dm.ADO_SP_Sort;
            sheet.setRecNo(1 + n % 200);
            sheet.edit();
            sheet.field("m1").setValue(db::Value(static_cast<double>(n++ % 2 ? 3 : 4)));
            sheet.post();
        });
}

void DateForAll300(benchmark::State& state) {
    int n = 0;
    overTheLink(
        state, [](Window& w) { w.open(); },
        [&n](Window& w) {
            // a day other than the last run's, so that every row changes
            w.form->DateTimePicker1->setDate(QDate::currentDate().addDays(-1 - (n++ % 2)));
            w.form->SpeedButton1Click();
        });
}

BENCHMARK(SignInToMainWindow)
    ->Arg(5)
    ->Arg(20)
    ->Arg(50)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(OpenSheet300)
    ->Arg(5)
    ->Arg(20)
    ->Arg(50)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(SaveOneMark)
    ->Arg(5)
    ->Arg(20)
    ->Arg(50)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(DateForAll300)
    ->Arg(5)
    ->Arg(20)
    ->Arg(50)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::runQtBenchmarks(argc, argv);
}
