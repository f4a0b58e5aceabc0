// The kavro program itself under the offscreen platform: a client logs in
// and chats; SIGTERM and SIGINT end it with exit 0, the files saved and no
// question, though the close prompt is on.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_home.h"
#include "e2e/kavrod_process.h"
#include "e2e/nmdc_client.h"
#include "platform/file_io.h"
#include "settings/settings.h"

namespace {

// The window program of the build on `home`.
std::unique_ptr<TKavrodProcess> StartKavro(const TE2EHome& home) {
  return std::make_unique<TKavrodProcess>(std::vector<std::string>{"--home", home.Folder()},
                                          home.File("kavro.log"), "../kavro");
}

// A client once the program listens (it starts the hub after its splash);
// null when it never did.
std::unique_ptr<TNmdcClient> ConnectWhenListening(int port) {
  std::unique_ptr<TNmdcClient> client;
  for (int i = 0; i < 100 && !client; ++i) {
    client = TNmdcClient::Connect(port);
    if (!client) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return client;
}

class KavroProgramTest : public ::testing::TestWithParam<int> {};

TEST_P(KavroProgramTest, ServesChatAndStopsCleanlyOnTheSignal) {
  TE2EHome home;
  home.WriteSettings([](TSettings& settings) {
    settings.AutoStart = true;
    settings.PromptOnShutDown = true;
    settings.NmdcsPorts = "";
  });
  std::filesystem::remove(home.File("settings/profiles.xml"));
  const auto kavro = StartKavro(home);
  const auto alice = ConnectWhenListening(home.Port());
  ASSERT_TRUE(alice) << kavro->Output();
  ASSERT_TRUE(alice->Login("alice"));
  ASSERT_TRUE(alice->Send("<alice> hello from the window|"));
  EXPECT_TRUE(alice->ReadUntil("<alice> hello from the window|").has_value());

  EXPECT_EQ(kavro->Stop(GetParam()), std::optional<int>(0)) << kavro->Output();
  EXPECT_TRUE(std::filesystem::exists(home.File("settings/profiles.xml")));
}

// A departure handler that never returns: every user's departure shares the
// one run bound (3000 ms) once the window program stops, and a second signal
// ends what is left of it at once; either way the files are saved and the
// exit is 0.
TEST(KavroProgramStopTest, ALoopingDepartureHandlerHoldsNeitherStopNorSave) {
  using namespace std::chrono_literals;
  constexpr int kUsers = 8;
  const struct {
    const char* Name;
    bool SecondSignal;
    std::chrono::milliseconds Limit;  // from the last signal to the exit
  } cases[] = {
      {"one signal", false, 3000ms + 4000ms},
      {"second signal", true, 2000ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TE2EHome home;
    home.WriteSettings([](TSettings& settings) {
      settings.AutoStart = true;
      settings.NmdcsPorts = "";
    });
    std::filesystem::create_directories(home.File("scripts"));
    ASSERT_TRUE(WriteFileAtomic(home.File("scripts/loop.lua"),
                                "UserDisconnected = function(u) while true do end end\n"));
    std::filesystem::remove(home.File("settings/profiles.xml"));
    const auto kavro = StartKavro(home);
    const auto first = ConnectWhenListening(home.Port());
    ASSERT_TRUE(first && first->Login("user0")) << kavro->Output();
    std::vector<std::string> nicks;
    for (int i = 1; i < kUsers; ++i) nicks.push_back("user" + std::to_string(i));
    const auto users = TNmdcClient::LoginAll(home.Port(), nicks);
    for (const auto& user : users) ASSERT_TRUE(user);

    if (c.SecondSignal) {
      EXPECT_EQ(kavro->Stop(SIGTERM, 0ms), std::nullopt);
      std::this_thread::sleep_for(500ms);  // the first departure's call is looping
    }
    EXPECT_EQ(kavro->Stop(SIGTERM, c.Limit), std::optional<int>(0)) << kavro->Output();
    EXPECT_TRUE(std::filesystem::exists(home.File("settings/profiles.xml")));
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, KavroProgramTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& row) {
                           return std::string(row.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

}  // namespace
