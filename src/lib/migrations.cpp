/*
 * Holds the application's schema migrations as literal SQL texts and returns them as one list in
 * ascending version order. The first migration creates the system prompts table, an index on its
 * name, and a trigger that refreshes updated_at only when an update left that column unchanged.
 * The second creates the conversations and messages tables, their indexes, and the triggers that
 * copy a message's timestamp into its conversation. Each text is run whole, and its exact bytes,
 * trailing blanks included, are bound by checksum to databases already migrated. An existing entry
 * therefore can't be edited without those databases refusing to start.
 */
#include "lib/migrations.h"

#include <array>

namespace zorvek {
namespace {

// Written line by line with explicit "\n" so that no editor can strip the trailing blanks:
// they are part of the checksummed text.
constexpr std::string_view kSystemPrompts =
    "-- Create system_prompts table\n"
    "CREATE TABLE IF NOT EXISTS system_prompts (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    name TEXT NOT NULL,\n"
    "    prompt TEXT NOT NULL,\n"
    "    created_at TEXT DEFAULT (datetime('now')) NOT NULL,\n"
    "    updated_at TEXT DEFAULT (datetime('now')) NOT NULL\n"
    ");\n"
    "\n"
    "-- Index for faster lookups by name\n"
    "CREATE INDEX IF NOT EXISTS idx_system_prompts_name ON system_prompts(name);\n"
    "\n"
    "-- Trigger to automatically update updated_at timestamp\n"
    "CREATE TRIGGER IF NOT EXISTS update_system_prompts_timestamp \n"
    "AFTER UPDATE ON system_prompts\n"
    "FOR EACH ROW\n"
    "WHEN OLD.updated_at = NEW.updated_at\n"
    "BEGIN\n"
    "    UPDATE system_prompts \n"
    "    SET updated_at = datetime('now') \n"
    "    WHERE id = NEW.id;\n"
    "END;\n"
    "\n";

// Both message triggers set the conversation's updated_at to the message's own timestamp, not the
// current time. Updating an older message therefore sets it to that older value. Removing a
// conversation deletes its messages through ON DELETE CASCADE, which SQLite applies only while
// foreign-key enforcement is switched on for the connection.
constexpr std::string_view kChatHistory =
    "-- Create conversations table\n"
    "CREATE TABLE IF NOT EXISTS conversations (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    title TEXT NOT NULL,\n"
    "    created_at INTEGER NOT NULL,\n"
    "    updated_at INTEGER NOT NULL\n"
    ");\n"
    "\n"
    "-- Create messages table\n"
    "CREATE TABLE IF NOT EXISTS messages (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    conversation_id TEXT NOT NULL,\n"
    "    role TEXT NOT NULL CHECK(role IN ('user', 'assistant', 'system')),\n"
    "    content TEXT NOT NULL,\n"
    "    timestamp INTEGER NOT NULL,\n"
    "    attached_files TEXT,\n"
    "    FOREIGN KEY (conversation_id) REFERENCES conversations(id) ON DELETE CASCADE\n"
    ");\n"
    "\n"
    "-- Indexes for faster lookups\n"
    "CREATE INDEX IF NOT EXISTS idx_conversations_updated_at ON conversations(updated_at DESC);\n"
    "CREATE INDEX IF NOT EXISTS idx_messages_conversation_id ON messages(conversation_id);\n"
    "CREATE INDEX IF NOT EXISTS idx_messages_timestamp ON messages(timestamp);\n"
    "-- Composite index for efficient message queries\n"
    "CREATE INDEX IF NOT EXISTS idx_messages_conversation_timestamp ON messages(conversation_id, timestamp ASC);\n"
    "-- Composite index for filtering by role\n"
    "CREATE INDEX IF NOT EXISTS idx_messages_conversation_role ON messages(conversation_id, role, timestamp ASC);\n"
    "\n"
    "-- Trigger to automatically update conversations updated_at when messages change\n"
    "CREATE TRIGGER IF NOT EXISTS update_conversation_timestamp_on_message_insert\n"
    "AFTER INSERT ON messages\n"
    "FOR EACH ROW\n"
    "BEGIN\n"
    "    UPDATE conversations \n"
    "    SET updated_at = NEW.timestamp \n"
    "    WHERE id = NEW.conversation_id;\n"
    "END;\n"
    "\n"
    "CREATE TRIGGER IF NOT EXISTS update_conversation_timestamp_on_message_update\n"
    "AFTER UPDATE ON messages\n"
    "FOR EACH ROW\n"
    "BEGIN\n"
    "    UPDATE conversations \n"
    "    SET updated_at = NEW.timestamp \n"
    "    WHERE id = NEW.conversation_id;\n"
    "END;\n"
    "\n";

// The entries must stay in ascending version order, as app_migrations promises its callers. The
// element type and the count of two are deduced from the initialisers.
constexpr std::array kMigrations{
    Migration{1, "create_system_prompts_table", kSystemPrompts},
    Migration{2, "create_chat_history_tables", kChatHistory},
};

}  // namespace

// The span points into the constexpr array, so it stays valid for the whole run of the program.
std::span<const Migration> app_migrations() { return kMigrations; }

}  // namespace zorvek
