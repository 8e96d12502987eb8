// The native references for a query the pages send through the bridge: SQLite's own time
// (prepare, step every row and read every column as its stored type, as any reader of the rows
// must) and the SQL plug-in's time for its whole reply (the rows written as JSON text).
//
//     bench_sqlite_read <database> <runs> <query>...
//
// Prints, per query: SQLite's and the plug-in's median milliseconds of <runs> runs, and the
// row count.
#include "db/sql_plugin.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Runs the query once; the rows read, or -1 on an error.
long read_all(sqlite3* db, const char* query, std::size_t& bytes) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, query, -1, &stmt, nullptr) != SQLITE_OK) return -1;
  long rows = 0;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    ++rows;
    for (int c = 0, n = sqlite3_column_count(stmt); c < n; ++c) {
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER: bytes += sizeof(sqlite3_int64) * (sqlite3_column_int64(stmt, c) != 0); break;
        case SQLITE_FLOAT: bytes += sizeof(double) * (sqlite3_column_double(stmt, c) != 0); break;
        case SQLITE_TEXT:
          sqlite3_column_text(stmt, c);
          bytes += sqlite3_column_bytes(stmt, c);
          break;
        case SQLITE_BLOB:
          sqlite3_column_blob(stmt, c);
          bytes += sqlite3_column_bytes(stmt, c);
          break;
        default: break;
      }
    }
  }
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE ? rows : -1;
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

template <class F>
double time_ms(F&& work) {
  const auto t0 = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <database> <runs> <query>...\n", argv[0]);
    return 2;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  const int runs = std::max(1, std::atoi(argv[2]));
  zorvek::sql::SqlPlugin plugin(std::filesystem::path(argv[1]).parent_path());
  if (auto error = plugin.open_and_migrate()) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return 1;
  }
  plugin.handle("load", zorvek::Json{{"db", "sqlite:zorvek.db"}}, "bench");
  for (int q = 3; q < argc; ++q) {
    std::vector<double> direct, through_plugin;
    long rows = 0;
    std::size_t bytes = 0;
    for (int r = 0; r < runs; ++r) {
      direct.push_back(time_ms([&] { rows = read_all(db, argv[q], bytes); }));
      if (rows < 0) {
        std::fprintf(stderr, "query failed: %s\n", sqlite3_errmsg(db));
        return 1;
      }
      through_plugin.push_back(time_ms([&] {
        zorvek::Reply reply = plugin.handle("select", zorvek::Json{{"db", "sqlite:zorvek.db"}, {"query", argv[q]}},
                                            "bench");
        bytes += reply.take_json_text().size();
      }));
    }
    std::printf("%.3f %.3f %ld\n", median(direct), median(through_plugin), rows);
  }
  sqlite3_close(db);
  return 0;
}
