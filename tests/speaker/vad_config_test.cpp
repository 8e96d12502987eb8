/*
 * Checks that read_vad_config accepts a VadConfig either as a JSON object keyed by field name or
 * as a positional nine-element array, and that to_json writes the keys in a fixed order with
 * floats in short decimal form. It also checks that wrong types, negative or fractional counts and
 * short arrays are refused with exact messages. Each case either reads JSON built here or
 * round-trips through to_json, then compares with VadConfig equality.
 */
#include "speaker/commands/vad_config.h"

#include <gtest/gtest.h>

namespace zorvek {
namespace {

using json_read::Json;

TEST(VadConfigJson, ReadsObjectOrArrayAndWritesKeysInOrder) {
  // The extra "unknown" key must not make the read fail, and the object must equal the array
  // below, so the array's positions follow these keys in this order.
  const Json obj = {{"enabled", false},
                    {"hop_size", 512},
                    {"sensitivity_rms", 0.02},
                    {"peak_threshold", 0.05},
                    {"silence_chunks", 30},
                    {"min_speech_chunks", 5},
                    {"pre_speech_chunks", 8},
                    {"noise_gate_threshold", 0.001},
                    {"max_recording_duration_secs", 60},
                    {"unknown", "ignored"}};
  auto from_obj = read_vad_config(obj);
  ASSERT_TRUE(from_obj.ok()) << from_obj.error();
  auto from_arr = read_vad_config(Json::array({false, 512, 0.02, 0.05, 30, 5, 8, 0.001, 60}));
  ASSERT_TRUE(from_arr.ok()) << from_arr.error();
  EXPECT_EQ(from_obj.value(), from_arr.value());
  EXPECT_EQ(from_obj.value().hop_size, 512u);

  const std::string written = to_json(VadConfig{}).dump();
  // The dump opens with "{", so a match at index 1 means "enabled" is written first.
  EXPECT_EQ(written.find("\"enabled\""), 1u);
  EXPECT_LT(written.find("\"noise_gate_threshold\""), written.find("\"max_recording_duration_secs\""));
  auto round = read_vad_config(Json::parse(written));
  ASSERT_TRUE(round.ok());
  EXPECT_EQ(round.value(), VadConfig{});
}

// Each expected text ends with a comma, so the field is not last in the object; reading the text
// back must restore exactly the same float.
TEST(VadConfigJson, WritesFractionsAsShortAsTheyReadBackToTheSameFloat) {
  struct Case {
    float value;
    const char* text;
  };
  // 7.038531e-26 is the one float whose shortest decimal, read as a double, narrows to another.
  for (const Case& c : std::vector<Case>{{0.012f, "0.012"},
                                         {0.0001f, "0.0001"},
                                         {0.5f, "0.5"},
                                         {1e-45f, "1e-45"},
                                         {3.4028235e38f, "3.4028235e+38"},
                                         {7.038531e-26f, "7.038530691851209e-26"}}) {
    VadConfig config;
    config.noise_gate_threshold = c.value;
    const std::string text = to_json(config).dump();
    EXPECT_NE(text.find(std::string("\"noise_gate_threshold\":") + c.text + ","), std::string::npos) << text;
    auto back = read_vad_config(Json::parse(text));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back.value(), config) << text;
  }
}

// Errors are compared as whole strings, so any change of wording fails here.
TEST(VadConfigJson, RefusesNegativeFractionalAndShortForms) {
  Json base = to_json(VadConfig{});
  struct Case {
    const char* key;
    Json value;
    const char* error;
  };
  for (const Case& c : std::vector<Case>{
           {"hop_size", -1, "invalid value: integer `-1`, expected usize"},
           {"silence_chunks", 2.5, "invalid type: floating point `2.5`, expected usize"},
           {"enabled", "yes", "invalid type: string \"yes\", expected a boolean"},
           {"sensitivity_rms", "0.1", "invalid type: string \"0.1\", expected f32"},
       }) {
    // Starts from the valid defaults and replaces a single key, so the only fault is the one under
    // test.
    Json j = base;
    j[c.key] = c.value;
    auto r = read_vad_config(j);
    ASSERT_FALSE(r.ok()) << c.key;
    EXPECT_EQ(r.error(), c.error);
  }
  // Two elements against the nine fields: the array form has no defaults for missing positions.
  auto short_arr = read_vad_config(Json::array({true, 1}));
  ASSERT_FALSE(short_arr.ok());
  EXPECT_EQ(short_arr.error(), "invalid length 2, expected struct VadConfig with 9 elements");
}

}  // namespace
}  // namespace zorvek
