/*
 * Tests the point and distance requests on ZunoWorld's in-memory CAD. Scripted snaps stand for
 * points the user gives, and nullopt for a point not given. Each test checks the returned code and
 * the answer written to the parameter file, and the point test also checks that the main program
 * parses the answer back to the same numbers.
 */
#include "link_modules/zuno_link/point_commands.h"

#include <gtest/gtest.h>

#include "main_program/cad_exchange/link_params.h"
#include "zuno_world.h"

namespace lmx::quenby {
namespace {

using test::ZunoWorld;

TEST(ZunoPoint, AnswersThePointAsTheMainProgramReadsIt) {
  struct Case {
    double x, y;
    const char* line3;
  };
  // The expected texts drop the leading zero, so -0.5 becomes "-.5", and use E notation for small
  // values, so 1e-5 becomes "1E-05"; split_xyz must still recover the exact doubles.
  for (const Case& c : {Case{12.5, -3, "\"12.5,-3,0\""}, Case{-0.5, 0.25, "\"-.5,.25,0\""},
                        Case{1e-5, 1234567.125, "\"1E-05,1234567.125,0\""}, Case{0, 0, "\"0,0,0\""}}) {
    SCOPED_TRACE(c.line3);
    ZunoWorld w;
    w.cad.snaps.push_back(ZunoPoint{c.x, c.y});
    EXPECT_EQ(w.run("GET_POINT\r\n"), 0);
    EXPECT_EQ(w.answer(), std::string("COMPLETE\r\nPOINT\r\n") + c.line3 + "\r\n");
    const LinkAnswer a = read_link_answer(w.folder().string() + "/");
    // The values start at 1 so that the test shows split_xyz sets all three, including z = 0.
    double x = 1, y = 1, z = 1;
    ASSERT_TRUE(split_xyz(a.value, x, y, z));
    EXPECT_DOUBLE_EQ(x, c.x);
    EXPECT_DOUBLE_EQ(y, c.y);
    EXPECT_EQ(z, 0);
    EXPECT_EQ(w.ws.foreground(), w.window);
  }
}

TEST(ZunoPoint, NoPointGivenAnswersMinus1AndAFailureMinus4) {
  ZunoWorld w;
  w.cad.snaps.push_back(std::nullopt);
  EXPECT_EQ(w.run("GET_POINT\r\n"), kNotGiven);
  EXPECT_EQ(w.answer(), "ERROR\r\n-1\r\nCANCELLED\r\n");

  w.fail_from("GetSnapPoint");
  EXPECT_EQ(w.run("GET_POINT\r\n"), kCommandFailed);
  EXPECT_EQ(w.answer(), "ERROR\r\n-4\r\n");
}

TEST(ZunoDistance, AnswersTheDistanceOfTwoPoints) {
  struct Case {
    ZunoPoint a, b;
    const char* line3;
  };
  // From (1,1) to (4,5), dx = 3 and dy = 4, so the distance is 5. The number is written after a
  // leading space and without a leading zero, as " .5".
  for (const Case& c : {Case{{1, 1}, {4, 5}, " 5"}, Case{{-2, 7}, {-2, 7}, " 0"}, Case{{0, 0}, {0, -0.5}, " .5"}}) {
    SCOPED_TRACE(c.line3);
    ZunoWorld w;
    w.cad.snaps = {c.a, c.b};
    EXPECT_EQ(w.run("GET_DIST\r\n"), 0);
    EXPECT_EQ(w.answer(), std::string("COMPLETE\r\nDISTANCE\r\n") + c.line3 + "\r\n");
    // One box before the first point; the end point is asked on the prompt line.
    EXPECT_EQ(w.boxes(), std::vector<std::string>{"距離を示す２点を指定してください。"});
    EXPECT_EQ(w.prompter.last_message()->title, "距離取得");
    EXPECT_EQ(w.cad.calls_of("SetMessage"),
              (std::vector<std::string>{"SetMessage 距離を示す２点の始点を指定してください。", "SetMessage 終点を指定",
                                        "SetMessage コマンドを選択してください"}));
  }
}

TEST(ZunoDistance, PointsNotGivenAndFailures) {
  struct Case {
    const char* name;
    std::vector<std::optional<ZunoPoint>> snaps;
    const char* failing;
    std::int16_t code;
  };
  const std::vector<Case> cases = {
      {"first point not given", {std::nullopt}, "", kNotGiven},
      {"second point not given", {ZunoPoint{1, 1}, std::nullopt}, "", kNotGiven},
      {"the sum overflows", {ZunoPoint{1e200, 0}, ZunoPoint{-1e200, 0}}, "", kDistFailed},
      {"the CAD refuses the second point", {ZunoPoint{1, 1}, ZunoPoint{2, 2}}, "GetSnapPoint 2", kDistFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZunoWorld w;
    w.cad.snaps.assign(c.snaps.begin(), c.snaps.end());
    // The second argument makes only the second GetSnapPoint call fail, after the first point was
    // taken.
    if (*c.failing) w.fail_from("GetSnapPoint", 2);
    EXPECT_EQ(w.run("GET_DIST\r\n"), c.code);
    // Only a kNotGiven answer carries the CANCELLED line.
    EXPECT_EQ(w.answer(), "ERROR\r\n" + std::to_string(c.code) + "\r\n" + (c.code == kNotGiven ? "CANCELLED\r\n" : ""));
  }
}

}  // namespace
}  // namespace lmx::quenby
