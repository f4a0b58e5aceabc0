// The Lua host: host functions that fail, and Lua errors where no
// protected call of the script stands.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "scripting/lua_host.h"
#include "support/temp_folder.h"

namespace {

// Counts its destruction, so a Lua error jumping over it shows.
struct TSentinel {
  int* Freed;
  ~TSentinel() { ++*Freed; }
};

class LuaHostTest : public testing::Test {
 protected:
  // Runs `code` as a script file; the error code, the message in `error`.
  int Run(const std::string& code, std::string& error) {
    const std::string path = folder_.File("script.lua");
    std::ofstream(path, std::ios::binary) << code;
    return lua_.DoFile(path, &error);
  }

  TTempFolder folder_{"kavro-lua-host-"};
  TLua lua_;
};

TEST_F(LuaHostTest, HostFailuresBecomeLuaErrorsOnceTheirObjectsAreGone) {
  struct TCase {
    const char* Name;
    std::function<void()> Fail;
    std::string Message;
  };
  const TCase cases[] = {
      {"C++ exception", [] { throw std::runtime_error("core.Host(bad input)"); },
       "core.Host(bad input)"},
      {"foreign exception", [] { throw 42; }, "unknown exception"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    int freed = 0;
    int calls = 0;
    lua_.RegisterFunction("host", [&](lua_State* /*state*/) -> int {
      TSentinel sentinel{&freed};
      // Heap memory the leak checker would see if the frame were skipped.
      std::vector<std::string> held(8, std::string(64, 'x'));
      ++calls;
      c.Fail();
      return 0;
    });
    std::string error;
    // Caught by the script, many times over; then uncaught.
    EXPECT_EQ(Run("for i = 1, 200 do\n"
                  "  local ok, message = pcall(host)\n"
                  "  if ok then error('no error', 0) end\n"
                  "  last = message\n"
                  "end\n"
                  "error('caught:' .. last, 0)\n",
                  error),
              2);
    EXPECT_EQ(error, "caught:" + c.Message);
    EXPECT_EQ(Run("host()\n", error), 2);
    EXPECT_EQ(error, c.Message);
    EXPECT_EQ(calls, 201);
    EXPECT_EQ(freed, calls);
  }
}

TEST_F(LuaHostTest, FailingFinaliserDoesNotEndTheProcess) {
  std::string error;
  ASSERT_EQ(Run("local p = newproxy(true)\n"
                "getmetatable(p).__gc = function() error('finaliser broke') end\n"
                "p = nil\n",
                error),
            0)
      << error;
  // Unprotected, the collection would reach the panic handler and exit.
  EXPECT_FALSE(lua_.ClearAndCollect());
  EXPECT_TRUE(lua_.ClearAndCollect());
}

TEST_F(LuaHostTest, LoadAndRunErrorsAreCodes) {
  std::string error;
  EXPECT_EQ(Run("x = = 1\n", error), 3);  // syntax
  EXPECT_NE(error.find("script.lua:1:"), std::string::npos) << error;
  EXPECT_EQ(Run("error({})\n", error), 2);
  EXPECT_EQ(error, "(error object is a table value)");
  EXPECT_EQ(lua_.DoFile(folder_.File("missing.lua"), &error), 6);
  EXPECT_EQ(Run("x = 1\n", error), 0);
}

// Once open, one allowance bounds the runs of every state together, on top
// of each run's own bound: the run that spends it says so, the runs after
// it end at their first look quietly, and a run too short to be looked at
// still does its work. A stop request while it is open spends the rest.
TEST(LuaRunAllowanceTest, SharedByTheRunsOfEveryState) {
  TTempFolder folder("kavro-lua-allowance-");
  const std::string spin = folder.File("spin.lua");
  const std::string quick = folder.File("quick.lua");
  // Moves the clock by `advanceMs`, then runs long enough to be looked at.
  std::ofstream(spin, std::ios::binary)
      << "advance()\nfor i = 1, 3 * " << TLua::kRunCheckInstructions << " do end\n";
  std::ofstream(quick, std::ios::binary) << "done = 1\n";

  std::uint64_t now = 1000;
  std::uint64_t advanceMs = 0;
  bool stop = false;
  TRunAllowance allowance;
  const TRunLimit limit{3000, [&] { return now; }, [&] { return stop; }, &allowance};
  TLua first;
  TLua second;
  for (TLua* lua : {&first, &second})
    lua->RegisterFunction("advance", [&](lua_State* /*state*/) {
      now += advanceMs;
      return 0;
    });
  struct TOutcome {
    int Code;
    std::string Error;
    bool Quiet;
  };
  const auto run = [&](TLua& lua, const std::string& file, std::uint64_t ms) {
    advanceMs = ms;
    TOutcome outcome{0, "", false};
    {
      const TLua::TRun bounded(lua, limit, "s.lua", "UserDisconnected");
      outcome.Code = lua.DoFile(file, &outcome.Error);
    }
    outcome.Quiet = lua.LastRunEndedQuietly();
    return outcome;
  };
  const std::string spent =
      "s.lua: UserDisconnected stopped, the scripts' time at shutdown (2500 ms) is spent; the "
      "script calls still to come end at once";

  EXPECT_EQ(run(first, spin, 2000).Code, 0);  // closed: only the run's own bound
  EXPECT_EQ(allowance.LeftMs(), 0U);
  allowance.Open(2500);
  allowance.Open(9000);  // the first opening holds
  EXPECT_EQ(run(first, spin, 1000).Code, 0);
  EXPECT_EQ(run(second, spin, 1000).Code, 0);
  EXPECT_EQ(allowance.LeftMs(), 500U);
  const TOutcome spending = run(first, spin, 501);
  EXPECT_NE(spending.Code, 0);
  EXPECT_NE(spending.Error.find(spent), std::string::npos) << spending.Error;
  EXPECT_FALSE(spending.Quiet);
  EXPECT_EQ(allowance.LeftMs(), 0U);
  for (TLua* lua : {&second, &first}) {
    const TOutcome after = run(*lua, spin, 0);
    EXPECT_NE(after.Code, 0);
    EXPECT_TRUE(after.Quiet) << after.Error;
    EXPECT_EQ(run(*lua, quick, 0).Code, 0);
    EXPECT_FALSE(lua->LastRunEndedQuietly());
  }

  TRunAllowance again;
  const TRunLimit stopping{3000, [&] { return now; }, [&] { return stop; }, &again};
  again.Open(2500);
  stop = true;
  const auto stopped = [&](TLua& lua) {
    std::string error;
    {
      const TLua::TRun bounded(lua, stopping, "s.lua", "OnTimer");
      EXPECT_NE(lua.DoFile(spin, &error), 0);
    }
    return std::make_pair(error, lua.LastRunEndedQuietly());
  };
  const auto [error, quiet] = stopped(first);
  EXPECT_NE(error.find("s.lua: OnTimer stopped by a second stop request; the script calls "
                       "still to come end at once"),
            std::string::npos)
      << error;
  EXPECT_FALSE(quiet);
  EXPECT_EQ(again.LeftMs(), 0U);
  EXPECT_TRUE(stopped(second).second);
}

}  // namespace
