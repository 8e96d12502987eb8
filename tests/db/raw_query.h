#pragma once
// Reads a database file behind the program's back, the way a developer would with the sqlite3
// shell: every value as text, NULL as "NULL".
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvek::dbtest {

using Rows = std::vector<std::vector<std::string>>;

inline Rows query(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + file.string());
  }
  Rows rows;
  char* err = nullptr;
  auto collect = [](void* out, int n, char** values, char**) {
    auto& r = *static_cast<Rows*>(out);
    r.emplace_back();
    for (int i = 0; i < n; ++i) r.back().emplace_back(values[i] ? values[i] : "NULL");
    return 0;
  };
  int rc = sqlite3_exec(db, sql.c_str(), collect, &rows, &err);
  std::string why = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error(sql + ": " + why);
  return rows;
}

inline std::vector<std::string> column(const std::filesystem::path& file, const std::string& sql) {
  std::vector<std::string> out;
  for (auto& row : query(file, sql)) out.push_back(row.at(0));
  return out;
}

}  // namespace zorvek::dbtest
