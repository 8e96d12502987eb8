#pragma once
// The web view's media facilities for the voice features (microphone capture, Web Audio) and
// the answers to its permission requests, decided by grant_permission().
#include <webkit2/webkit2.h>

namespace zorvek {

void enable_voice_input(WebKitWebView* view);

}  // namespace zorvek
