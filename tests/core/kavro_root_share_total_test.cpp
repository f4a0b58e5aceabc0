// The hub's share total as the root keeps it over real logins: a user's
// shown share joins it when he is listed and leaves with him; a share his
// profile hides counts for nothing, coming or going.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/hub_core.h"
#include "core/hub_stats.h"
#include "core/kavro_root.h"
#include "core/nick_list.h"
#include "platform/event_loop.h"
#include "security/account.h"
#include "security/accounts.h"
#include "security/profile.h"
#include "security/profiles.h"
#include "support/loop_runner.h"
#include "support/loopback_hub.h"
#include "support/nmdc_test_client.h"
#include "support/temp_folder.h"

namespace {

constexpr std::int64_t kGiB = std::int64_t{1} << 30;

TEST(KavroRootShareTotalTest, AHiddenShareNeverJoinsTheTotal) {
  TTempFolder home{"kavro-share-total-"};
  EventLoop loop;
  TKavroRoot root(loop, home.String());
  std::shared_ptr<TProfile> hider = root.Profiles().Add("Hider");
  ASSERT_NE(hider, nullptr);
  hider->SetRight(TProfileRight::ForceHideShare, 1);
  std::shared_ptr<TAccount> account = root.Accounts().Add("hid", "Hider");
  ASSERT_NE(account, nullptr);
  account->Pass = "secret";
  const int port = StartOnLoopback(root.HubCore());
  ASSERT_NE(port, 0);

  struct TStep {
    const char* Nick;
    bool Joins;          // else the user leaves
    std::int64_t Share;  // announced at login
    std::int64_t Total;  // the hub's total after the step
  };
  const TStep steps[] = {
      {"ann", true, 3 * kGiB, 3 * kGiB},
      {"hid", true, 5 * kGiB, 3 * kGiB},
      {"hid", false, 0, 3 * kGiB},
      {"ann", false, 0, 0},
  };
  std::map<std::string, std::unique_ptr<TNmdcTestClient>> online;
  for (const TStep& step : steps) {
    const std::string nick = step.Nick;
    SCOPED_TRACE(nick + (step.Joins ? " joins" : " leaves"));
    if (step.Joins) {
      auto client = std::make_unique<TNmdcTestClient>();
      ASSERT_TRUE(client->Login(loop, port, nick, step.Share, nick == "hid" ? "secret" : ""))
          << client->Received();
      ASSERT_NE(root.NickList().FindUser(nick), nullptr);
      online[nick] = std::move(client);
    } else {
      online.erase(nick);
      ASSERT_TRUE(RunLoopUntil(loop, [&] { return root.NickList().FindUser(nick) == nullptr; }));
    }
    EXPECT_EQ(root.Stats().CurrentSharesize, step.Total);
  }
  EXPECT_EQ(root.Stats().PeakSharesize, 3 * kGiB);
  root.HubCore().Stop();
}

}  // namespace
