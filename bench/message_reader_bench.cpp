// The bridge's command reader against a plain nlohmann parse of the same message, for objects of
// many keys: the reader keeps the order written, which the ordered type's own parser does in N²
// time. Linear work stays within a few times the plain parse at every size; quadratic work grows
// by 10× per step of 10×.
//
//     message_reader_bench [runs]
//
// Prints, per key count: the ratio reader / plain parse as min, median and max over <runs> runs.
#include "lib/message_reader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string many_keys(int n) {
  std::string text = R"({"cmd":"x","args":{)";
  for (int i = 0; i < n; ++i) text += (i ? ",\"" : "\"") + std::to_string(n - i) + "\":" + std::to_string(i);
  return text + "}}";
}

template <class F>
double seconds(F&& work) {
  const auto t0 = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::printf("%10s %8s %8s %8s\n", "keys", "min", "median", "max");
  for (int n : {1'000, 10'000, 100'000}) {
    const std::string text = many_keys(n);
    std::vector<double> ratios;
    for (int r = 0; r < runs; ++r) {
      const double ours = seconds([&] {
        if (!zorvek::read_command_message(text).ok()) std::abort();
      });
      const double plain = seconds([&] { (void)nlohmann::json::parse(text); });
      ratios.push_back(ours / plain);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("%10d %8.2f %8.2f %8.2f\n", n, ratios.front(), ratios[ratios.size() / 2], ratios.back());
  }
}
