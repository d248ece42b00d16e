// Speed of the embedded server: translating a statement (cached and not), fetching a
// 300-row, 60-column result next to the raw sqlite3 C API doing the same, and the
// UPDATE that a dataset write-back sends; a chain of XORs translated and run.

#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include "bench/RawSqliteFetch.h"

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Engine.h"
#include "SqliteEngine.h"
#include "Translator.h"

namespace {

// Every benchmark that reads the wide table reports this many rows per iteration as items
// processed.
constexpr int wideRows = 300;
// Counts the id column: the loops run c from 1 to 59, giving c1..c59 beside id.
constexpr int wideColumns = 60;

const char* markSheetQuery =
    " SELECT distinct id_gr_potok,gr_potok,isSelect,id_teacher FROM [QOR].[dbo].[f_QOR28_gr_potok] "
    "f  "
    "WHERE f.id_login =7 AND f.id_a_year =3 AND f.id_sem =21 AND f.id_discipline =101 AND "
    "f.id_examination = 1 AND f.isSelect=0 AND f.kredit =4";

// Builds a scratch database in its own temporary folder, with a wide table, a table named as in
// markSheetQuery, and mark_mag for the write-back, all filled before any benchmark runs.
struct Database {
    std::filesystem::path dir;
    std::string path;
    std::unique_ptr<server::Engine> engine;

    Database() {
        std::random_device rd;
        // A random suffix keeps concurrent runs from sharing one folder.
        dir = std::filesystem::temp_directory_path() / ("qor28_bench_" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        path = (dir / "bench.db").string();
        server::Engine::create(path, "sa", "pw");
        engine = server::Engine::open(path, "sa", "pw");
        std::string ddl = "CREATE TABLE wide (id int IDENTITY(1,1) PRIMARY KEY";
        for (int c = 1; c < wideColumns; ++c) {
            // The type cycles with c: c=1 float, c=2 varchar(40), c=3 datetime, c=4 int, c=5 float
            // again.
            const char* type = c % 4 == 0   ? "int"
                               : c % 4 == 1 ? "float"
                               : c % 4 == 2 ? "varchar(40)"
                                            : "datetime";
            ddl += ", c" + std::to_string(c) + " " + type;
        }
        engine->execute(ddl + ")");
        engine->execute(
            "CREATE TABLE f_QOR28_gr_potok (id_gr_potok int, gr_potok varchar(30), isSelect int, "
            "id_teacher int, id_login int, id_a_year int, id_sem int, id_discipline int, "
            "id_examination int, kredit int)");
        engine->execute(
            "CREATE TABLE mark_mag (id_mark_mag int IDENTITY(1,1) PRIMARY KEY, m1 float, m2 float, "
            "p35 varchar(50), p36 datetime)");
        // Every insert below goes into one transaction, committed once after the last row.
        engine->execute("BEGIN TRAN");
        std::string insert = "INSERT INTO wide (";
        std::string values = "VALUES (";
        for (int c = 1; c < wideColumns; ++c) {
            // Yields "INSERT INTO wide (c1, c2, ..., c59) VALUES (?, ?, ..., ?)" with one
            // placeholder per column.
            insert += (c > 1 ? ", c" : "c") + std::to_string(c);
            values += c > 1 ? ", ?" : "?";
        }
        std::string sql = insert + ") " + values + ")";
        for (int r = 0; r < wideRows; ++r) {
            std::vector<values::Value> row;
            for (int c = 1; c < wideColumns; ++c) {
                // The same c % 4 choice as the DDL, so each parameter matches its column's type;
                // for example r=2, c=4 gives the int 8.
                switch (c % 4) {
                    case 0:
                        row.emplace_back(std::int64_t{r * c});
                        break;
                    case 1:
                        row.emplace_back(r * 0.5 + c);
                        break;
                    case 2:
                        row.emplace_back("Текст строки " + std::to_string(r));
                        break;
                    default:
                        // Each row's value is 86,400,000 greater than the row before.
                        row.emplace_back(values::DateTime{3'900'000'000'000LL + r * 86'400'000LL});
                        break;
                }
            }
            engine->execute(sql, row);
        }
        // The identity starts at 1, so ids 1 to 2000 exist; UpdateWriteBack relies on id 1000
        // being among them.
        for (int r = 0; r < 2000; ++r)
            engine->execute("INSERT INTO mark_mag (m1, m2, p35) VALUES (?, ?, 'x')",
                            std::vector<values::Value>{static_cast<double>(r % 30), 1.0});
        engine->execute("COMMIT");
    }
    // The engine is released before the folder holding its file is removed; removal errors are
    // ignored.
    ~Database() {
        engine.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// A function-local static: built on the first benchmark's call, shared by all of them and
// destroyed at program exit.
Database& database() {
    static Database db;
    return db;
}

void CachedTranslation(benchmark::State& state) {
    auto* engine = dynamic_cast<server::SqliteEngine*>(database().engine.get());
    std::string text = markSheetQuery;
    // One call outside the loop fills the translation cache, so each timed call is a cache hit.
    engine->translation(text);
    for (auto _ : state) benchmark::DoNotOptimize(engine->translation(text));
}
BENCHMARK(CachedTranslation);

void UncachedTranslation(benchmark::State& state) {
    // A fresh translation every iteration, with no engine and no cache involved.
    server::NoSchema schema;
    for (auto _ : state)
        benchmark::DoNotOptimize(server::Translator::translate(markSheetQuery, schema));
}
BENCHMARK(UncachedTranslation);

// SELECT 1 ^ 1 ^ ... with n operators, translated afresh and run: linear in n since each
// operand is printed once (it once doubled its text with every operator).
void XorChain(benchmark::State& state) {
    std::string text = "SELECT 1";
    for (int i = 0; i < state.range(0); ++i) text += " ^ 1";
    server::NoSchema schema;
    auto& engine = *database().engine;
    // Keeps the size of the last translated text, reported as a counter so the 20- and
    // 200-operator runs can be compared.
    std::size_t printed = 0;
    long fresh = 0;
    for (auto _ : state) {
        printed = server::Translator::translate(text, schema).ops.at(0).sql.text.size();
        // a fresh text each time, so that the engine's cache does not answer
        benchmark::DoNotOptimize(engine.execute(text + " -- " + std::to_string(fresh++)));
    }
    state.counters["printed_bytes"] = static_cast<double>(printed);
}
BENCHMARK(XorChain)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

void FetchWideEngine(benchmark::State& state) {
    auto& engine = *database().engine;
    for (auto _ : state) {
        auto r = engine.execute("SELECT * FROM wide");
        benchmark::DoNotOptimize(r.resultSets[0].rows.size());
    }
    // Items are rows, so the report gives rows per second comparable with FetchWideRawSqlite.
    state.SetItemsProcessed(state.iterations() * wideRows);
}
BENCHMARK(FetchWideEngine)->Unit(benchmark::kMicrosecond);

// The floor: the C API reading the same rows into the same value type.
void FetchWideRawSqlite(benchmark::State& state) {
    sqlite3* db = nullptr;
    // A separate read-only handle on the same file, independent of the engine's own connection.
    sqlite3_open_v2(database().path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        const auto rows = bench::fetchAllRaw(db, "SELECT * FROM wide");
        benchmark::DoNotOptimize(rows.size());
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * wideRows);
}
BENCHMARK(FetchWideRawSqlite)->Unit(benchmark::kMicrosecond);

// One write-back UPDATE as the dataset layer sends it: changed column, key, old value.
void UpdateWriteBack(benchmark::State& state) {
    // Locates the same row that mark_mag's filling guaranteed.
    auto& engine = *database().engine;
    // the value the row holds now: the benchmark runs this function several times
    auto now = engine.execute("SELECT m2 FROM mark_mag WHERE id_mark_mag = 1000");
    double current = std::get<double>(now.resultSets[0].rows[0][0]);
    for (auto _ : state) {
        // Alternates between current and 1 - current (1.0, 0.0, 1.0, ...), so each UPDATE changes
        // the value and the old-value condition matches what the previous iteration wrote.
        double next = 1.0 - current;
        auto r = engine.execute("UPDATE mark_mag SET m2 = ? WHERE id_mark_mag = ? AND m2 = ?",
                                std::vector<values::Value>{next, std::int64_t{1000}, current});
        // Any count other than 1 means the key and old value did not find the row, which ends the
        // benchmark with an error.
        if (r.rowsAffected != 1) state.SkipWithError("row not located");
        current = next;
    }
}
BENCHMARK(UpdateWriteBack)->Unit(benchmark::kMicrosecond);

}  // namespace

// Expands to the main function that runs every benchmark registered above.
BENCHMARK_MAIN();
