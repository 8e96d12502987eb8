#include "shell/key_backlog.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zorvek {
namespace {

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;
const KeyBacklog::Clock::time_point t0{};

// What happens to a view and its page, at a time after the start.
struct Step {
  enum Kind {
    Hand,      // `n` keys handed on to the view
    Modifier,  // `n` modifier keys handed on to the view
    Take,      // the page reports taking `n` keys
    Answer,    // the page answers a question asked `n` ms before
  } kind;
  int at_ms;
  int n = 1;
};

struct Outcome {
  std::optional<int> at_ms;  // when a click made at 0 ms after the first keys went on, if it did
  std::optional<KeyBacklog::Release> early;
};

// Plays the steps as the shell meets them: a click held from the first step, looked at on each
// step and every 10 ms between, as the shell's watch does.
Outcome play(KeyBacklog& b, const std::vector<Step>& steps, int until_ms) {
  Outcome out;
  std::size_t next = 0;
  for (int at = 0; at <= until_ms && !out.at_ms; at += 10) {
    const auto now = t0 + ms(at);
    for (; next < steps.size() && steps[next].at_ms <= at; ++next) {
      const Step& s = steps[next];
      for (int i = 0; i < s.n && s.kind != Step::Answer; ++i)
        s.kind == Step::Take ? b.taken(now) : b.handed_on(now, s.kind == Step::Modifier);
      if (s.kind == Step::Answer && b.stalled(now - ms(s.n), now)) {
        out.early = KeyBacklog::Release::Stalled;
        b.let_go(*out.early);
      }
    }
    if (b.silent(now)) {
      out.early = KeyBacklog::Release::Silent;
      b.let_go(*out.early);
    }
    if (!b.pending()) out.at_ms = at;
  }
  return out;
}

std::string name(const std::optional<KeyBacklog::Release>& r) {
  if (!r) return "none";
  return *r == KeyBacklog::Release::Stalled ? "stalled" : "silent";
}

TEST(KeyBacklog, AClickWaitsForEveryKeyUnlessThePageWillNotTakeThem) {
  const int stall = static_cast<int>(KeyBacklog::kStalled.count());
  const int slow = static_cast<int>(KeyBacklog::kBusyAnswer.count());
  const int silence = static_cast<int>(KeyBacklog::kSilenceLimit.count());
  struct Case {
    const char* what;
    std::vector<Step> steps;
    Outcome expected;
  } cases[] = {
      {"every key taken", {{Step::Hand, 0, 6}, {Step::Take, 400, 5}, {Step::Take, 900}}, {900, std::nullopt}},
      {"no key pending", {}, {0, std::nullopt}},
      {"a page answering at once that never takes the last keys",
       {{Step::Hand, 0, 5}, {Step::Take, 100, 3}, {Step::Answer, 500, 5}, {Step::Answer, 100 + stall, 5}},
       {100 + stall, KeyBacklog::Release::Stalled}},
      {"a slow answer restarts the stall time",
       {{Step::Hand, 0, 4},
        {Step::Answer, 600, slow},
        {Step::Answer, 600 + stall - 10, 5},
        {Step::Answer, 600 + stall, 5}},
       {600 + stall, KeyBacklog::Release::Stalled}},
      // A page busy on a loaded machine may take no key and answer nothing for many seconds, yet
      // take every key later: it is waited for, the time since its last key counting, not the
      // time since the click.
      {"a page that answers nothing but takes a key every 8 s",
       {{Step::Hand, 0, 5},
        {Step::Take, 8000},
        {Step::Take, 16000},
        {Step::Take, 24000},
        {Step::Take, 32000},
        {Step::Take, 40000}},
       {40000, std::nullopt}},
      {"a page that answers only slowly and takes its keys at last",
       {{Step::Hand, 0, 3}, {Step::Answer, 3000, 3000}, {Step::Answer, 9000, 6000}, {Step::Take, 9500, 3}},
       {9500, std::nullopt}},
      {"a page silent for the limit since its last key",
       {{Step::Hand, 0, 3}, {Step::Take, 2000}},
       {2000 + silence, KeyBacklog::Release::Silent}},
  };
  for (const auto& c : cases) {
    KeyBacklog b;
    const Outcome got = play(b, c.steps, 2 * silence);
    EXPECT_EQ(got.at_ms, c.expected.at_ms) << c.what;
    EXPECT_EQ(name(got.early), name(c.expected.early)) << c.what;
    EXPECT_FALSE(b.pending()) << c.what;
  }
}

TEST(KeyBacklog, KeysTakenLateAreMatchedToTheKeysTheyFollow) {
  // After the click went ahead of keys, the page's reports of them must not count for keys typed
  // later; nor may a report of another page's key (or a test driver's) count for ours.
  const int silence = static_cast<int>(KeyBacklog::kSilenceLimit.count());
  const int stall = static_cast<int>(KeyBacklog::kStalled.count());
  struct Case {
    const char* what;
    std::vector<Step> first;  // up to an early release
    std::vector<Step> then;   // after it, from 0 ms again
    Outcome expected;
  } cases[] = {
      {"a silent page takes its old keys late, then the new ones",
       {{Step::Hand, 0, 4}},
       {{Step::Hand, 0, 2}, {Step::Take, 100, 4}, {Step::Take, 300, 1}, {Step::Take, 700, 1}},
       {700, std::nullopt}},
      {"a silent page that takes only some of its old keys late",
       {{Step::Hand, 0, 4}, {Step::Take, 10, 1}},
       {{Step::Hand, 0, 2}, {Step::Take, 100, 2}, {Step::Take, 300, 2}, {Step::Answer, 300 + stall, 5}},
       {300 + stall, KeyBacklog::Release::Stalled}},
      {"a page answering at once has lost the keys it did not take",
       {{Step::Hand, 0, 4}, {Step::Answer, stall, 5}},
       {{Step::Hand, 0, 2}, {Step::Take, 100, 1}, {Step::Take, 300, 1}},
       {300, std::nullopt}},
      {"reports of keys never handed on",
       {{Step::Take, 0, 3}, {Step::Hand, 0, 2}, {Step::Take, 10, 2}},
       {{Step::Hand, 0, 2}, {Step::Take, 100, 1}, {Step::Take, 300, 1}},
       {300, std::nullopt}},
  };
  for (const auto& c : cases) {
    KeyBacklog b;
    play(b, c.first, 2 * silence);
    const Outcome got = play(b, c.then, 2 * silence);
    EXPECT_EQ(got.at_ms, c.expected.at_ms) << c.what;
    EXPECT_EQ(name(got.early), name(c.expected.early)) << c.what;
  }
}

TEST(KeyBacklog, ANewPageTakesNoneOfTheOldPagesKeys) {
  KeyBacklog b;
  play(b, {{Step::Hand, 0, 40}}, 2 * static_cast<int>(KeyBacklog::kSilenceLimit.count()));  // let go as silent
  b.page_replaced();
  EXPECT_FALSE(b.pending());
  const Outcome got = play(b, {{Step::Hand, 0, 2}, {Step::Take, 50, 1}, {Step::Take, 80, 1}}, 1000);
  EXPECT_EQ(got.at_ms, 80);
}

TEST(KeyBacklog, WhatWaitsForTheKeysHandedOnSoFarIsNotHeldByLaterOnes) {
  // A shortcut's action waits for the keys typed before it, not for those typed after it, nor for
  // keys the page will never take.
  const int silence = static_cast<int>(KeyBacklog::kSilenceLimit.count());
  const int stall = static_cast<int>(KeyBacklog::kStalled.count());
  struct Phase {
    std::vector<Step> steps;
    int until_ms;
  };
  struct Case {
    const char* what;
    std::vector<Phase> before;  // each from 0 ms again, up to the mark
    Phase after;
    bool replaced;  // a new page shown after them
    bool took;
  } cases[] = {
      {"nothing handed on", {}, {{}, 0}, false, true},
      {"the keys before taken, later ones not",
       {{{{Step::Hand, 0, 3}}, 0}},
       {{{Step::Hand, 0, 5}, {Step::Take, 10, 3}}, 20},
       false,
       true},
      {"the shortcut's own modifiers, handed on last, not taken",
       {{{{Step::Hand, 0, 3}, {Step::Modifier, 0, 2}}, 0}},
       {{{Step::Take, 10, 3}}, 20},
       false,
       true},
      {"modifiers before other keys still to take",
       {{{{Step::Modifier, 0, 2}, {Step::Hand, 0, 1}}, 0}},
       {{{Step::Take, 10, 2}}, 20},
       false,
       false},
      {"one key before still to take",
       {{{{Step::Hand, 0, 3}}, 0}},
       {{{Step::Hand, 0, 5}, {Step::Take, 10, 2}}, 20},
       false,
       false},
      {"keys a silent page takes late are those it was let go of",
       {{{{Step::Hand, 0, 4}}, silence}, {{{Step::Hand, 0, 2}}, 0}},
       {{{Step::Take, 10, 4}}, 20},
       false,
       false},
      {"a page answering at once that takes none",
       {{{{Step::Hand, 0, 3}}, 0}},
       {{{Step::Answer, stall, 5}}, stall},
       false,
       true},
      {"a page silent too long", {{{{Step::Hand, 0, 3}}, 0}}, {{}, silence}, false, true},
      {"a new page", {{{{Step::Hand, 0, 3}}, 0}}, {{{Step::Take, 10, 1}}, 20}, true, true},
  };
  for (const auto& c : cases) {
    KeyBacklog b;
    for (const auto& p : c.before) play(b, p.steps, p.until_ms);
    const KeyBacklog::Mark mark = b.mark();
    play(b, c.after.steps, c.after.until_ms);
    if (c.replaced) b.page_replaced();
    EXPECT_EQ(b.took(mark), c.took) << c.what;
  }
}

}  // namespace
}  // namespace zorvek
