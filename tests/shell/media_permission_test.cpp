#include "shell/media_permission.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorvek {
namespace {

TEST(MediaPermission, OnlyTheMicrophoneForOurOwnPages) {
  using K = PermissionKind;
  struct Case {
    PermissionAsk ask;
    bool granted;
  };
  const std::vector<Case> cases = {
      {{K::UserMedia, true, false, false, "zorvek://localhost/"}, true},
      {{K::UserMedia, true, false, false, "zorvek://localhost/chats/view/conv_1"}, true},
      // Another origin: a web page, a look-alike host, a port or user on our scheme, nothing.
      {{K::UserMedia, true, false, false, "http://127.0.0.1:8000/mic.html"}, false},
      {{K::UserMedia, true, false, false, "zorvek://evil.example/"}, false},
      {{K::UserMedia, true, false, false, "zorvek://localhost:81/"}, false},
      {{K::UserMedia, true, false, false, "zorvek://user@localhost/"}, false},
      {{K::UserMedia, true, false, false, "about:blank"}, false},
      {{K::UserMedia, true, false, false, ""}, false},
      // More than the microphone: the camera or the screen.
      {{K::UserMedia, true, true, false, "zorvek://localhost/"}, false},
      {{K::UserMedia, false, true, false, "zorvek://localhost/"}, false},
      {{K::UserMedia, true, false, true, "zorvek://localhost/"}, false},
      {{K::UserMedia, false, false, false, "zorvek://localhost/"}, false},
      // Any other kind of request, even from our own page.
      {{K::Other, true, false, false, "zorvek://localhost/"}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(grant_permission(c.ask), c.granted)
        << c.ask.page_uri << " audio=" << c.ask.audio << " video=" << c.ask.video << " display=" << c.ask.display
        << " kind=" << static_cast<int>(c.ask.kind);
}

}  // namespace
}  // namespace zorvek
