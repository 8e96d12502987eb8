"""The database through the real program: the pages' SQL plug-in, its capability, and a start-up
that stops before any window when a migration's text no longer matches the file."""

import os
import subprocess
import unittest

from app_session import BINARY, AppTestCase
from desktop import Desktop, wait_for

DB = "sqlite:zorvek.db"


class SqlFromPages(AppTestCase):
    def sql(self, label, command, args):
        return self.invoke_from(label, f"plugin:sql|{command}", args)

    def test_dashboard_writes_and_reads_back(self):
        self.assert_ok(self.sql("dashboard", "load", {"db": DB}), DB)
        self.assertEqual(
            self.sql("dashboard", "execute", {"db": DB, "query": "INSERT INTO conversations (id, title, created_at, "
                                              "updated_at) VALUES ($1, $2, $3, $4)",
                                              "values": ["conv_1_abc", "Hello", 10, 10]}),
            {"ok": {"rowsAffected": 1, "lastInsertId": 1}})
        self.sql("dashboard", "execute", {"db": DB, "query": "INSERT INTO messages (id, conversation_id, role, "
                                          "content, timestamp) VALUES ($1, $2, $3, $4, $5)",
                                          "values": ["msg_5_user", "conv_1_abc", "user", "Hi ' ; DROP TABLE x", 5]})
        rows = self.sql("dashboard", "select", {"db": DB, "query": "SELECT c.title, c.updated_at, m.content FROM "
                                                "conversations c JOIN messages m ON m.conversation_id = c.id",
                                                "values": []})
        self.assertEqual(rows, {"ok": [{"title": "Hello", "updated_at": 5, "content": "Hi ' ; DROP TABLE x"}]})
        # The bar sees the same database.
        self.sql("main", "load", {"db": DB})
        count = self.sql("main", "select", {"db": DB, "query": "SELECT count(*) AS n FROM messages", "values": []})
        self.assertEqual(count, {"ok": [{"n": 1}]})

    def test_other_windows_may_not_use_it(self):
        label = self.open_other_window()
        self.assertEqual(self.sql(label, "select", {"db": DB, "query": "SELECT 1", "values": []}),
                         {"err": "Command plugin:sql|select not allowed by ACL"})


class ModifiedMigration(unittest.TestCase):
    def test_a_changed_migration_stops_start_up_before_any_window(self):
        desktop = Desktop(1920, 1080)
        try:
            env = dict(desktop.env, ZORVEK_LOG="info")
            first = subprocess.Popen([os.path.abspath(BINARY)], env=env, stderr=subprocess.PIPE, text=True,
                                     stdout=subprocess.DEVNULL)
            seen = []
            while sum("page loaded:" in line for line in seen) < 2:
                line = first.stderr.readline()
                self.assertTrue(line, "the first start ended early:\n" + "".join(seen))
                seen.append(line)
            first.terminate()
            first.wait(timeout=10)
            first.stderr.close()

            db = os.path.join(env["XDG_CONFIG_HOME"], "com.zorvek.desktop", "zorvek.db")
            self.assertTrue(os.path.exists(db))
            subprocess.run(["sqlite3", db, "UPDATE _zorvek_migrations SET checksum = X'00' WHERE version = 2"],
                           check=True, timeout=20)

            second = subprocess.run([os.path.abspath(BINARY)], env=env, capture_output=True, text=True, timeout=60)
            self.assertNotEqual(second.returncode, 0)
            self.assertIn("migration 2 was previously applied but has been modified", second.stderr)
            self.assertNotIn("window created", second.stderr)
        finally:
            desktop.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
