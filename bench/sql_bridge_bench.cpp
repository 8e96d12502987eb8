// What the web UI's database path costs over plain SQLite: the same statements once through
// the SQL commands as the bridge carries them (request JSON text parsed, command served, answer
// JSON text written) and once directly on the SQLite C API, on the same kind of connection to
// the same migrated database. Prints bridge/direct for each workload at the end.
#include "db/connection.h"
#include "db/sql_plugin.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using zorvek::Json;
using zorvek::sql::DbHandle;
using zorvek::sql::SqlPlugin;

constexpr int kRows = 10000;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorvek-bench-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A migrated database with both ways in: the commands for window "main" and a direct connection.
struct Fixture {
  TempDir dir;
  SqlPlugin plugin{dir.path()};
  DbHandle direct;

  Fixture() {
    if (auto err = plugin.open_and_migrate()) {
      std::fprintf(stderr, "%s\n", err->c_str());
      std::abort();
    }
    bridge("load", R"({"db": "sqlite:zorvek.db"})");
    direct = std::move(std::get<DbHandle>(zorvek::sql::open_connection(plugin.database_file())));
  }

  // One call as the bridge carries it: JSON text in, JSON text out.
  std::string bridge(std::string_view command, const std::string& request) {
    zorvek::Reply r = plugin.handle(command, Json::parse(request), "main");
    if (!r.ok()) {
      std::fprintf(stderr, "%s\n", r.error().c_str());
      std::abort();
    }
    return r.json_text();
  }

  void exec(const char* sql) { sqlite3_exec(direct.get(), sql, nullptr, nullptr, nullptr); }
};

Json message_request(int i) {
  return Json{{"db", "sqlite:zorvek.db"},
              {"query",
               "INSERT INTO messages (id, conversation_id, role, content, timestamp, attached_files)"
               " VALUES (?, ?, ?, ?, ?, ?)"},
              {"values",
               {"msg_" + std::to_string(1700000000000 + i) + "_user", "conv_1", i % 2 ? "assistant" : "user",
                "A message of ordinary length, about as long as a short chat question or answer.", 1700000000000 + i,
                nullptr}}};
}

void reset_messages(Fixture& f) {
  f.exec("DELETE FROM messages");
  f.exec("INSERT OR IGNORE INTO conversations VALUES ('conv_1', 'Bench', 1, 1)");
}

// range(0) = 1: the 10,000 inserts inside one transaction, so that no disk sync per insert
// hides what the path itself costs.
void BM_InsertMessagesBridge(benchmark::State& state) {
  Fixture f;
  const bool batched = state.range(0) == 1;
  const std::string begin = R"({"db": "sqlite:zorvek.db", "query": "BEGIN IMMEDIATE"})";
  const std::string commit = R"({"db": "sqlite:zorvek.db", "query": "COMMIT"})";
  std::vector<std::string> requests;  // the page's messages, as text, made before timing
  for (int i = 0; i < kRows; ++i) requests.push_back(message_request(i).dump());
  for (auto _ : state) {
    state.PauseTiming();
    reset_messages(f);
    state.ResumeTiming();
    if (batched) f.bridge("execute", begin);
    for (const auto& request : requests) benchmark::DoNotOptimize(f.bridge("execute", request));
    if (batched) f.bridge("execute", commit);
  }
}

void BM_InsertMessagesDirect(benchmark::State& state) {
  Fixture f;
  std::vector<Json> values;
  for (int i = 0; i < kRows; ++i) values.push_back(message_request(i)["values"]);
  const std::string sql = message_request(0)["query"];
  const bool batched = state.range(0) == 1;
  for (auto _ : state) {
    state.PauseTiming();
    reset_messages(f);
    state.ResumeTiming();
    sqlite3* db = f.direct.get();
    if (batched) f.exec("BEGIN IMMEDIATE");
    for (const Json& v : values) {
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
      const auto& id = v[0].get_ref<const std::string&>();
      const auto& role = v[2].get_ref<const std::string&>();
      const auto& content = v[3].get_ref<const std::string&>();
      sqlite3_bind_text(s, 1, id.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(s, 2, "conv_1", -1, SQLITE_STATIC);
      sqlite3_bind_text(s, 3, role.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(s, 4, content.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int64(s, 5, v[4].get<std::int64_t>());
      sqlite3_bind_null(s, 6);
      if (sqlite3_step(s) != SQLITE_DONE) std::abort();
      sqlite3_finalize(s);
      benchmark::DoNotOptimize(sqlite3_changes64(db));
      benchmark::DoNotOptimize(sqlite3_last_insert_rowid(db));
    }
    if (batched) f.exec("COMMIT");
  }
}

void fill_conversations(Fixture& f) {
  f.exec("BEGIN");
  for (int i = 0; i < kRows; ++i) {
    const std::string sql = "INSERT INTO conversations VALUES ('conv_" + std::to_string(1700000000000 + i) +
                            "_abcdefghi', 'Conversation number " + std::to_string(i) + "', " +
                            std::to_string(1700000000000 + i) + ", " + std::to_string(1700000000000 + i) + ")";
    f.exec(sql.c_str());
  }
  f.exec("COMMIT");
}

constexpr const char* kListQuery = "SELECT * FROM conversations ORDER BY updated_at DESC";

void BM_ListConversationsBridge(benchmark::State& state) {
  Fixture f;
  fill_conversations(f);
  const std::string request = Json{{"db", "sqlite:zorvek.db"}, {"query", kListQuery}, {"values", Json::array()}}.dump();
  for (auto _ : state) benchmark::DoNotOptimize(f.bridge("select", request));
}

// The command alone, JSON values in and out, without the bridge's text on either side.
void BM_ListConversationsCommand(benchmark::State& state) {
  Fixture f;
  fill_conversations(f);
  const Json request = Json{{"db", "sqlite:zorvek.db"}, {"query", kListQuery}, {"values", Json::array()}};
  for (auto _ : state) benchmark::DoNotOptimize(f.plugin.handle("select", request, "main"));
}

struct ConversationRow {
  std::string id, title;
  std::int64_t created_at, updated_at;
};

void BM_ListConversationsDirect(benchmark::State& state) {
  Fixture f;
  fill_conversations(f);
  for (auto _ : state) {
    std::vector<ConversationRow> rows;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(f.direct.get(), kListQuery, -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
      rows.push_back({reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                      reinterpret_cast<const char*>(sqlite3_column_text(s, 1)), sqlite3_column_int64(s, 2),
                      sqlite3_column_int64(s, 3)});
    }
    sqlite3_finalize(s);
    benchmark::DoNotOptimize(rows.data());
  }
}

BENCHMARK(BM_InsertMessagesDirect)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertMessagesBridge)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertMessagesDirect)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertMessagesBridge)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListConversationsDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListConversationsCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListConversationsBridge)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration so the ratios can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) {
        times_[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void print_ratio(const char* what, const std::string& ours, const std::string& direct) {
    if (!times_.count(ours) || !times_.count(direct)) return;
    // Wall time includes the disk's sync per committed insert, which varies from run to run on
    // both sides alike; the CPU time shows what the path itself adds.
    std::printf("%s: %.2f (wall), %.2f (CPU)\n", what, times_[ours].first / times_[direct].first,
                times_[ours].second / times_[direct].second);
  }

 private:
  std::map<std::string, std::pair<double, double>> times_;  // wall, CPU per iteration
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("insert 10,000 messages, bridge / direct", "BM_InsertMessagesBridge/0/iterations:3",
                       "BM_InsertMessagesDirect/0/iterations:3");
  reporter.print_ratio("insert 10,000 messages in one transaction, bridge / direct",
                       "BM_InsertMessagesBridge/1/iterations:10", "BM_InsertMessagesDirect/1/iterations:10");
  reporter.print_ratio("list 10,000 conversations, bridge / direct", "BM_ListConversationsBridge",
                       "BM_ListConversationsDirect");
  reporter.print_ratio("list 10,000 conversations, command alone / direct", "BM_ListConversationsCommand",
                       "BM_ListConversationsDirect");
  benchmark::Shutdown();
  return 0;
}
