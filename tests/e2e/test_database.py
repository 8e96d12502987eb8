"""The database through the real program: the pages' SQL plug-in, its capability and what page
script cannot do with it, and a start-up that stops before any window, showing why, when the
database cannot be used."""

import hashlib
import os
import shutil
import sqlite3
import subprocess
import tempfile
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

    def test_page_script_cannot_reach_pointers_settings_or_virtual_tables(self):
        self.assert_ok(self.sql("dashboard", "load", {"db": DB}), DB)
        refused = [
            ("select", "SELECT fts3_tokenizer('simple') AS p"),
            ("select", "SELECT fts3_tokenizer('evil', X'4142434445464748') AS p"),
            ("execute", "CREATE VIRTUAL TABLE temp.t USING fts3(tokenize=evil)"),
            ("execute", "PRAGMA temp_store_directory = '/tmp'"),
            ("execute", "PRAGMA journal_mode = DELETE"),
        ]
        for command, query in refused:
            with self.subTest(query):
                answer = self.sql("dashboard", command, {"db": DB, "query": query, "values": []})
                self.assertIn("not authorized", answer.get("err", ""), answer)
        # The program is still there, and the database as it was.
        self.assert_ok(self.invoke_from("main", "get_app_version"), "0.1.10")
        self.assertEqual(self.sql("dashboard", "select", {"db": DB, "query": "PRAGMA journal_mode", "values": []}),
                         {"ok": [{"journal_mode": "wal"}]})

    def test_another_host_of_our_scheme_is_never_loaded(self):
        # Were such a page shown, it would be another origin running under our scheme; the
        # access check refuses it commands (a unit test covers that), and it never gets there.
        label = self.open_other_window()
        self.driver.switch_to_label(label)
        for uri in ("zorvek://evil.example/", "zorvek://localhost.evil.example/chats", "zorvek://localhost@evil.example/"):
            with self.subTest(uri):
                self.driver.run("location.href = arguments[0]; return true;", uri)
                wait_for(lambda: f"navigation refused: {uri}" in self.driver.log_text(), what="the refusal")
                self.assertEqual(self.driver.run("return location.href"), "zorvek://localhost/")
        # The window's page is ours still, and answers as before.
        self.assert_ok(self.driver.invoke("get_app_version"), "0.1.10")

    def test_other_windows_may_not_use_it(self):
        label = self.open_other_window()
        self.assertEqual(self.sql(label, "select", {"db": DB, "query": "SELECT 1", "values": []}),
                         {"err": "Command plugin:sql|select not allowed by ACL"})


class StartupErrors(unittest.TestCase):
    """A database that start-up cannot use stops the program before any window: the error goes
    to standard error and into a dialog the user sees, the exit status is 1, and the file is left
    exactly as it was. A damaged file is the one exception: the dialog offers to keep it aside
    under a dated name and start with a new database, or to quit."""

    DIALOG = "Zorvek could not start"
    DAMAGED = "Zorvek's database is damaged"

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(1920, 1080)
        try:
            # A database as a first start leaves it, to damage in each case.
            env = dict(cls.desktop.env, ZORVEK_LOG="info")
            first = subprocess.Popen([os.path.abspath(BINARY)], env=env, stderr=subprocess.PIPE, text=True,
                                     stdout=subprocess.DEVNULL)
            seen = []
            while sum("page loaded:" in line for line in seen) < 2:
                line = first.stderr.readline()
                assert line, "the first start ended early:\n" + "".join(seen)
                seen.append(line)
            first.terminate()
            first.wait(timeout=10)
            first.stderr.close()
            cls.good = os.path.join(env["XDG_CONFIG_HOME"], "com.zorvek.desktop", "zorvek.db")
            with sqlite3.connect(cls.good) as db:
                db.execute("INSERT INTO conversations VALUES ('conv_kept', 'Kept', 1, 1)")
                db.commit()
                db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        except Exception:
            cls.desktop.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def start_on(self, damage):
        """Starts the program on a copy of the good database changed by `damage`(path); returns
        the program, its database's folder and path, and the file's state before the start."""
        config = tempfile.mkdtemp(dir=self.desktop.tmp)
        folder = os.path.join(config, "com.zorvek.desktop")
        os.makedirs(folder)
        db = os.path.join(folder, "zorvek.db")
        shutil.copyfile(self.good, db)
        damage(db)
        before = file_state(db)
        env = dict(self.desktop.env, XDG_CONFIG_HOME=config, ZORVEK_LOG="info")
        app = subprocess.Popen([os.path.abspath(BINARY)], env=env, stderr=subprocess.PIPE, text=True,
                               stdout=subprocess.DEVNULL)
        self.addCleanup(self.stop, app)
        return app, folder, db, before

    def stop(self, app):
        if app.poll() is None:
            app.kill()
            app.wait()
        app.stderr.close()

    def answer(self, app, title, key):
        """Waits for the dialog titled `title` and answers it with `key`, as a user would: the
        window focused, then the key."""
        dialog = wait_for(lambda: self.dialog_id(title), what=f"the dialog {title!r}")
        self.assertIsNone(app.poll(), "the program must wait for the user's answer")
        self.desktop.x("xdotool", "windowactivate", "--sync", str(dialog), "key", key)

    def refused(self, damage, title):
        """The start refused, and ended by closing its dialog with Escape: its stderr."""
        app, _, db, before = self.start_on(damage)
        self.answer(app, title, "Escape")
        self.assertEqual(app.wait(timeout=20), 1)
        stderr = app.stderr.read()
        self.assertNotIn("window created", stderr)
        self.assertIsNone(self.dialog_id(self.DIALOG), "no dialog may be left, nor a second one shown")
        self.assertIsNone(self.dialog_id(self.DAMAGED), "no dialog may be left, nor a second one shown")
        self.assertEqual(file_state(db), before, "the database must be left as it was")
        # Opening a WAL database may leave its side files, but nothing written into the log.
        self.assertEqual(os.path.getsize(db + "-wal") if os.path.exists(db + "-wal") else 0, 0)
        self.assertEqual(sorted(os.listdir(os.path.dirname(db)))[:1], ["zorvek.db"])
        return stderr

    def dialog_id(self, title):
        out = self.desktop.x("xwininfo", "-root", "-tree")
        for line in out.splitlines():
            if f'"{title}"' in line:
                return int(line.split()[0], 16)
        return None

    def test_a_database_this_program_cannot_use_shows_the_error_and_exits_1(self):
        cases = [
            ("a changed migration", run_sql("UPDATE _zorvek_migrations SET checksum = X'00' WHERE version = 2"),
             "migration 2 was previously applied but has been modified"),
            ("a newer program's migration", run_sql(
                "INSERT INTO _zorvek_migrations (version, description, success, checksum, execution_time) "
                "VALUES (3, 'from a newer version', TRUE, X'00', 1)"),
             "migration 3 was previously applied but is missing in the resolved migrations"),
        ]
        for name, damage, error in cases:
            with self.subTest(name):
                self.assertIn(error, self.refused(damage, self.DIALOG))

    def test_a_damaged_database_is_left_as_it_was_when_the_user_quits(self):
        cases = [
            ("a truncated file", truncate, "database disk image is malformed"),
            ("a file that is not SQLite", overwrite, "file is not a database"),
        ]
        for name, damage, error in cases:
            with self.subTest(name):
                self.assertIn(error, self.refused(damage, self.DAMAGED))

    def test_a_damaged_database_kept_aside_lets_the_program_start_afresh(self):
        for name, damage in (("a truncated file", truncate), ("a file that is not SQLite", overwrite)):
            with self.subTest(name):
                app, folder, db, before = self.start_on(damage)
                with open(db, "rb") as f:
                    damaged = f.read()
                self.answer(app, self.DAMAGED, "Return")
                # The program starts: both pages load, and the dialog is gone.
                seen = []
                while sum("page loaded:" in line for line in seen) < 2:
                    line = app.stderr.readline()
                    self.assertTrue(line, "the program ended:\n" + "".join(seen))
                    seen.append(line)
                self.assertIsNone(self.dialog_id(self.DAMAGED))
                kept = [n for n in os.listdir(folder) if n.startswith("zorvek.damaged-") and n.endswith(".db")]
                self.assertEqual(len(kept), 1, os.listdir(folder))
                self.assertRegex(kept[0], r"^zorvek\.damaged-\d{4}-\d\d-\d\d-\d{6}\.db$")
                # Log files that the failed start made went with it, under its name; beside them
                # only the running copy's lock.
                self.assertLessEqual({n for n in os.listdir(folder)
                                      if not n.startswith("zorvek.db") and n != "zorvek.lock"},
                                     {kept[0] + suffix for suffix in ("", "-wal", "-shm")})
                with open(os.path.join(folder, kept[0]), "rb") as f:
                    self.assertEqual(f.read(), damaged, "the damaged file is kept as it was")
                with sqlite3.connect(f"file:{db}?mode=ro", uri=True) as fresh:
                    self.assertEqual(fresh.execute("SELECT count(*) FROM conversations").fetchone(), (0,))
                    self.assertEqual(fresh.execute("SELECT count(*) FROM _zorvek_migrations").fetchone(), (2,))
                app.terminate()
                app.wait(timeout=20)


def run_sql(sql):
    def change(db):
        with sqlite3.connect(db) as c:
            c.execute(sql)
            c.commit()
            c.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    return change


def truncate(db):
    with open(db, "r+b") as f:
        f.truncate(os.path.getsize(db) // 3)


def overwrite(db):
    with open(db, "wb") as f:
        f.write(b"These are notes, not a database. " * 200)


def file_state(path):
    """A file's mode and content digest."""
    with open(path, "rb") as f:
        return oct(os.stat(path).st_mode), hashlib.sha256(f.read()).hexdigest()


if __name__ == "__main__":
    unittest.main(verbosity=2)
