// Marks pasted from a spreadsheet and the sheet at a glance, over the large sheet: a group
// of 300 students, every one admitted, in the main window on the demo faculty's embedded
// database.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "bench/QtBenchMain.h"
#include "bench/sheet/LargeSheet.h"
#include "sheet/MarkTools.h"
#include "sheet/SheetGlanceWindow.h"
#include "ui/DataGridColumn.h"

namespace {

using benchsheet::kStudents;
using benchsheet::Window;

// A column of 300 marks pasted into КТ 1 from the first row: every value through the check
// of a typed mark, every row saved through the save rules with its change history.
void PasteColumn300(benchmark::State& state) {
    Window w;
    w.open();
    ui::DataGrid* grid = w.form->KXDBGridEh1;
    const int column = grid->indexOfColumn(grid->columnByField(QStringLiteral("m1")));
    int n = 0;
    std::string failure;
    for (auto _ : state) {
        state.PauseTiming();
        // marks other than the last run's, so that every row changes (КТ 1 is worth 8)
        QString text;
        for (int i = 0; i < kStudents; ++i) text += QString::number((i + n) % 9) + "\r\n";
        ++n;
        grid->setCurrentIndex(grid->model()->index(0, column));
        w.messages.clear();
        state.ResumeTiming();
        const sheet::MarkPaste::Outcome out = w.form->Tools->pasteText(text);
        if (out.written != kStudents || out.rowsSaved != kStudents || !w.messages.empty())
            failure = "written " + std::to_string(out.written) + ", saved " +
                      std::to_string(out.rowsSaved) + ": " + w.messages;
    }
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    state.SetItemsProcessed(state.iterations() * kStudents);
}
BENCHMARK(PasteColumn300)->Unit(benchmark::kMillisecond);

// The sheet at a glance opened on the large sheet and shown (its first paint included),
// then closed.
void OpenGlance300(benchmark::State& state) {
    Window w;
    w.open();
    int atRisk = -1;
    for (auto _ : state) {
        sheet::SheetGlanceWindow* g = w.form->Tools->openGlance();
        QCoreApplication::processEvents();
        g->repaint();
        atRisk = static_cast<int>(g->glance().atRisk.size());
        state.PauseTiming();
        g->close();  // deleted on close
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["students_at_risk"] = atRisk;
}
BENCHMARK(OpenGlance300)->Unit(benchmark::kMillisecond);

// The figures alone, worked out again as after each save.
void GlanceFigures300(benchmark::State& state) {
    Window w;
    w.open();
    for (auto _ : state) {
        sheet::SheetGlance g = sheet::SheetGlance::compute(
            w.dm.ADO_SP_Sort, w.dm.ADOQ_est_config, w.dm.GradeBands, w.dm.SheetAssessmentClass());
        benchmark::DoNotOptimize(g);
    }
}
BENCHMARK(GlanceFigures300)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runQtBenchmarks(argc, argv);
}
