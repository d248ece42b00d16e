/*
 * Keeps the C++ procedures, table functions and views in three ordered maps, each keyed by
 * foldCase of the name (procedures also by their ;n number). Adding an object replaces any entry
 * under the same key and bumps version_, which tells cached translations they are stale. A lookup
 * folds its name the same way and returns a pointer into the map, or null when the key is absent.
 */
#include "server/Registry.h"

#include "values/TextFold.h"

namespace server {

void Registry::addProcedure(ProcedureDef def) {
    std::pair<std::string, int> key{foldCase(def.name), def.number};
    procedures_[key] = std::move(def);
    ++version_;
}

void Registry::addTableFunction(TableFunctionDef def) {
    std::string key = foldCase(def.name);
    functions_[key] = std::move(def);
    ++version_;
}

void Registry::addView(std::string name, TableBody body) {
    std::string key = foldCase(name);
    // A view is stored as a table function with no parameters, keeping the name as written.
    views_[key] = TableFunctionDef{std::move(name), {}, std::move(body)};
    ++version_;
}

const ProcedureDef* Registry::procedure(std::string_view name, int number) const {
    auto it = procedures_.find({foldCase(name), number});
    return it == procedures_.end() ? nullptr : &it->second;
}

const TableFunctionDef* Registry::tableFunction(std::string_view name) const {
    auto it = functions_.find(foldCase(name));
    return it == functions_.end() ? nullptr : &it->second;
}

const TableFunctionDef* Registry::view(std::string_view name) const {
    auto it = views_.find(foldCase(name));
    return it == views_.end() ? nullptr : &it->second;
}

// A function-local static, built on the first call; C++ makes that first construction happen once
// even when threads race.
Registry& globalRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace server
