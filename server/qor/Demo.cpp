/*
 * Creates a demonstration SQLite database at the given path and a Data/QOR bootstrap file beside
 * it. Engine::create makes the file with the boot login. build then runs every bundled script
 * inside one immediate transaction, inserting academic years and filling in placeholders as it
 * goes, adds the mark_mag rights triggers and the server logins, and commits. Once the database is
 * closed, writeBootstrap records the boot login, password, file name and catalog. If any step
 * throws, the open transaction is rolled back, the database file and its -wal and -shm companions
 * are removed, and the error is rethrown.
 */
#include "server/qor/Demo.h"

#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "server/SqliteEngine.h"
#include "server/qor/Contract.h"
#include "server/qor/ModulFields.h"
#include "server/qor/QorScripts.h"
#include "values/SqlText.h"

namespace server::qor {

namespace {

namespace fs = std::filesystem;

// The server's rights on mark rows. A row may be changed or deleted only by the teacher
// of its sheet in the teaching plan, only while the dean's office has not closed it, and
// a mark only while its control point is open (qor_modul_state). A mark that goes from
// empty to 0 is no change: the client zeroes every mark field when it resets a row.
// SQLite fires the triggers of one event newest first, so the owner check runs first.
std::string rightsTriggers() {
    std::string sql;
    // One trigger per control point, numbered from 1 in kModulFields order to match
    // qor_modul_state.id_modul. IFNULL(..., -1) <= 0 also blocks a control point that has no state
    // row at all.
    for (int i = 0; i < kModulCount; ++i) {
        std::string f = kModulFields[i];
        sql += "CREATE TRIGGER mark_mag_modul_" + f + " BEFORE UPDATE OF " + f +
               " ON mark_mag WHEN IFNULL(NEW." + f + ", 0) <> IFNULL(OLD." + f +
               ", 0) AND IFNULL((SELECT s.CanEdit FROM qor_modul_state s WHERE s.vid_rrnk = "
               "OLD.vid_rrnk AND s.id_rrnk_all = OLD.id_rrnk_all AND s.id_f_e = OLD.id_f_est AND "
               "s.id_modul = " +
               std::to_string(i + 1) + "), -1) <= 0 BEGIN SELECT RAISE(ABORT, 'Контрольная точка " +
               f + " закрыта: срок сдачи истёк или ещё не наступил.'); END;\n";
    }
    // The row passes only when some qor_session_login row names the teacher that qor_plan gives
    // for the row's sheet, matched on vid_rrnk and id_rrnk_all.
    const std::string notOwner =
        " WHEN NOT EXISTS (SELECT 1 FROM qor_session_login sl JOIN qor_plan p ON "
        "p.id_teacher = sl.id_teacher WHERE p.vid_rrnk = OLD.vid_rrnk AND "
        "p.id_rrnk_all = OLD.id_rrnk_all) ";
    sql +=
        "CREATE TRIGGER mark_mag_closed_update BEFORE UPDATE ON mark_mag WHEN "
        "OLD.is_closed <> 0 BEGIN SELECT RAISE(ABORT, 'Строка ведомости закрыта деканатом: "
        "изменить её нельзя.'); END;\n"
        "CREATE TRIGGER mark_mag_closed_delete BEFORE DELETE ON mark_mag WHEN "
        "OLD.is_closed <> 0 BEGIN SELECT RAISE(ABORT, 'Строка ведомости закрыта деканатом: "
        "удалить её нельзя.'); END;\n"
        "CREATE TRIGGER mark_mag_identity BEFORE UPDATE OF id_student, vid_rrnk, "
        "id_rrnk_all, is_closed, individual ON mark_mag WHEN NEW.id_student IS NOT "
        "OLD.id_student OR NEW.vid_rrnk IS NOT OLD.vid_rrnk OR NEW.id_rrnk_all IS NOT "
        "OLD.id_rrnk_all OR NEW.is_closed IS NOT OLD.is_closed OR NEW.individual IS NOT "
        "OLD.individual BEGIN SELECT RAISE(ABORT, 'Студента и ведомость строки, её закрытие "
        "и индивидуальный график меняет только деканат.'); END;\n"
        "CREATE TRIGGER mark_mag_owner_update BEFORE UPDATE ON mark_mag" +
        notOwner +
        "BEGIN SELECT RAISE(ABORT, 'Строка ведомости принадлежит другому преподавателю: "
        "изменить её нельзя.'); END;\n"
        "CREATE TRIGGER mark_mag_owner_delete BEFORE DELETE ON mark_mag" +
        notOwner +
        "BEGIN SELECT RAISE(ABORT, 'Строка ведомости принадлежит другому преподавателю: "
        "удалить её нельзя.'); END;\n"
        // the last change of a row, for the dean's office
        "CREATE TRIGGER mark_mag_stamp AFTER UPDATE ON mark_mag BEGIN UPDATE mark_mag SET "
        "oper = 'U', u_date = strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') WHERE "
        "id_mark_mag = NEW.id_mark_mag; END;\n";
    return sql;
}

// Doubles apostrophes so the value can sit between single quotes in the script text.
std::string quoted(const std::string& s) {
    return values::doubledApostrophes(s);
}

// The search resumes after the inserted text, so text inside a replacement is never rescanned.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

// Throws an Error that names the step and carries SQLite's message, falling back to sqlite3_errmsg
// when exec gave none; the exec buffer is freed first.
void run(sqlite3* db, const std::string& name, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        throw Error("Демонстрационная база не создана (" + name + "): " + msg);
    }
}

void build(sqlite3* db) {
    const int year = currentAcademicYear();
    // IMMEDIATE takes the write lock at once. All scripts, triggers and logins share this one
    // transaction, so the caller's ROLLBACK discards a half-built database.
    run(db, "BEGIN", "BEGIN IMMEDIATE");
    bool yearsDone = false;
    for (const Script& script : scripts()) {
        std::string text(script.text);
        // Years are inserted once, just before the first script named "demo/..."; scripts ahead of
        // it run without them.
        if (!yearsDone && std::string_view(script.name).rfind("demo/", 0) == 0) {
            // academic years around the current one
            std::string years = "INSERT INTO a_year (id_a_year, p32, u_god) VALUES ";
            // Eleven rows from year-7 to year+3. For 2024 this gives ids 17..27; the first row is
            // (17, '2017-2018', 2017).
            for (int y = year - 7; y <= year + 3; ++y) {
                if (y != year - 7) years += ", ";
                years += '(';
                years += std::to_string(y - 2000) + ", '" + std::to_string(y) + "-" +
                         std::to_string(y + 1) + "', " + std::to_string(y) + ")";
            }
            run(db, "a_year", years);
            yearsDone = true;
        }
        // @YEAR@ becomes the two-digit a_year id, e.g. 24 for 2024, and @PREV@ becomes 23.
        replaceAll(text, "@YEAR@", std::to_string(year - 2000));
        replaceAll(text, "@PREV@", std::to_string(year - 1 - 2000));
        // Placeholders are numbered from 1 in serverLogins order. The closing @ keeps @SL1@ from
        // matching inside @SL10@. SE and SP carry the login and password shifted down, SL the
        // plain login; all have apostrophes doubled.
        for (std::size_t i = 0; i < std::size(demo::serverLogins); ++i) {
            const auto& s = demo::serverLogins[i];
            std::string n = std::to_string(i + 1);
            replaceAll(text, "@SL" + n + "@", quoted(s.serverLogin));
            replaceAll(text, "@SE" + n + "@", quoted(shiftDown(s.serverLogin)));
            replaceAll(text, "@SP" + n + "@", quoted(shiftDown(s.serverPassword)));
        }
        run(db, std::string(script.name), text);
    }
    // The triggers are created after the scripts, so the scripts' own writes to mark_mag are not
    // checked by them.
    run(db, "triggers", rightsTriggers());
    for (const auto& s : demo::serverLogins)
        SqliteEngine::addLogin(db, s.serverLogin, s.serverPassword);
    run(db, "COMMIT", "COMMIT");
}

}  // namespace

// The academic year starts in September: October 2024 and March 2025 both give 2024. localtime_r
// is the POSIX reentrant form.
int currentAcademicYear() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    int year = local.tm_year + 1900;
    return local.tm_mon + 1 >= 9 ? year : year - 1;
}

std::string shiftDown(const std::string& text) {
    std::string out = text;
    // Each byte drops by one, wrapping modulo 256: 'b' becomes 'a' and byte 0 becomes 255. The
    // length is unchanged.
    for (char& c : out) c = static_cast<char>(static_cast<unsigned char>(c) - 1);
    return out;
}

void writeBootstrap(const std::string& file, const std::string& login, const std::string& password,
                    const std::string& dataSource, const std::string& catalog) {
    // Fixed 84-byte layout: login at 0 and password at 20 (20 bytes each), their lengths at 40 and
    // 41; data source at 42 and catalog at 62, their lengths at 82 and 83. Unused bytes stay zero.
    std::string bytes(84, '\0');
    auto put = [&](const std::string& value, std::size_t at, std::size_t lengthAt,
                   const char* what) {
        // Every put runs before the file is opened, so an oversized value throws before anything
        // is written.
        if (value.size() > 20)
            throw Error(std::string("Значение «") + what +
                        "» длиннее 20 байт и не помещается "
                        "в файл Data/QOR: " +
                        value);
        std::string shifted = shiftDown(value);
        bytes.replace(at, shifted.size(), shifted);
        // The stored length is the byte count, which shifting does not change.
        bytes[lengthAt] = static_cast<char>(value.size());
    };
    put(login, 0, 40, "логин");
    put(password, 20, 41, "пароль");
    put(dataSource, 42, 82, "источник данных");
    put(catalog, 62, 83, "каталог");
    fs::path path(file);
    std::error_code ec;
    // A directory error is ignored here; it shows up as the failed write checked below.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check makes a failed flush count as a failure too.
    out.close();
    if (!out) throw Error("Не удалось записать файл " + path.string() + ".");
}

void createDemo(const std::string& path) {
    fs::path file(path);
    const std::string name = file.filename().string();
    // checked before anything is written: the bootstrap file holds at most 20 bytes
    if (name.empty() || name.size() > 20)
        throw Error("Имя файла базы данных «" + name +
                    "» должно занимать от 1 до 20 байт: оно записывается в файл Data/QOR.");
    // The file must exist with the boot login before it is opened and filled.
    Engine::create(path, demo::bootLogin, demo::bootPassword);
    sqlite3* db = nullptr;
    auto removeAll = [&] {
        std::error_code ec;
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix, ec);
    };
    try {
        db = SqliteEngine::openFile(path, false);
        build(db);
        // db is reset to null after closing, so a bootstrap write failure skips ROLLBACK but still
        // removes the files.
        sqlite3_close(db);
        db = nullptr;
        // A bare file name puts Data/QOR under the current directory.
        fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
        writeBootstrap((folder / "Data" / "QOR").string(), demo::bootLogin, demo::bootPassword,
                       name, "QOR");
    } catch (...) {
        if (db) {
            // Undoes the transaction that build left open before the files are deleted.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        removeAll();
        throw;
    }
}

}  // namespace server::qor
