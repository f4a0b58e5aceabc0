// The program with its window: start-up lines, caption, page tree, the
// Start/Stop actions and the close question.

#include <QAction>
#include <QLabel>
#include <QTimer>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/hub_stats.h"
#include "core/settings_file_set.h"
#include "core/program_lifecycle.h"
#include "gui/feed_pane.h"
#include "gui/gui_fixture.h"
#include "gui/hub_page.h"
#include "gui/main_window.h"
#include "gui/splash_screen.h"
#include "gui/text_1252.h"
#include "platform/file_io.h"
#include "scripting/lua_scripts.h"
#include "base/exceptions.h"

namespace {

using TButton = TDialogs::TButton;

// The splash keeps every line it showed, so this runs after start-up: the first seven lines must
// match in order, with "Loading: Settings" twice, the last two lines close the list, and the
// banlist line may fall anywhere between them.
TEST_F(TGuiTest, SplashShowsTheStartupStepsAndEachSettingsFile) {
  const QStringList lines = gui_->Splash()->History();
  const QStringList expectedStart = {"Initializing application", "Creating GUI Menu",
                                     "Loading: Lua scripts", "Loading: Settings",
                                     "Loading: Settings", "Loading: Profiles",
                                     "Loading: Accounts"};
  // Asserted first so that a short history stops the test here instead of only failing the prefix
  // comparison below.
  ASSERT_GE(lines.size(), expectedStart.size());
  EXPECT_EQ(lines.mid(0, expectedStart.size()), expectedStart);
  // mid(size - 2) takes the final two entries, however many lines came between the start and the
  // end.
  EXPECT_EQ(lines.mid(lines.size() - 2),
            (QStringList{"Loading: Languages", "Initializing GUI components"}));
  EXPECT_TRUE(lines.contains("Loading: Banlist"));
  EXPECT_FALSE(lines.contains("Loading: Starting hub"));  // AutoStart is off
}

// A settings load during the start-up must not lead to an automatic save
// of lists not loaded yet ("Failed to save ...").
TEST_F(TGuiTest, StartupSavesNothingAndReportsNoFailure) {
  // Every feed entry is scanned; any "Failed to" line would mean a list was saved before it had
  // been loaded.
  TFeedPane* feed = gui_->Window().FeedPane();
  for (int i = 0; i < feed->EntryCount(); ++i)
    EXPECT_FALSE(feed->Entry(i).contains("Failed to")) << feed->Entry(i).toStdString();
  EXPECT_FALSE(gui_->Window().isVisible());  // shown by the entry, after the start-up
  // Hub is the page and heading the window has before any tree node is chosen.
  EXPECT_EQ(gui_->Window().CurrentPage(), "Hub");
  EXPECT_EQ(gui_->Window().Heading(), "Welcome to the world of Kavro");
}

// A splash of its own, apart from the fixture's: close() returning false while the splash stays
// visible shows the close was refused, not just hidden.
TEST_F(TGuiTest, SplashRefusesToClose) {
  TfrmSplashScreen splash;
  splash.show();
  EXPECT_FALSE(splash.close());
  EXPECT_TRUE(splash.isVisible());
}

// The caption is the fixed prefix plus the hub name turned from code-page bytes into text, so the
// expected value is built the same way.
TEST_F(TGuiTest, CaptionFollowsTheHubNameAndEverySettingsLoad) {
  const QString start = QStringLiteral("Kavro 1.040 - ");
  EXPECT_EQ(gui_->Window().windowTitle(), start + TextFromBytes(Settings().HubName()));
  // Bytes of the hub's code page; the space is stored protocol-safe (0xA0).
  Settings().SetHubName("Caf\xE9 \x80");
  // Traced: 0xE9 becomes é, the stored 0xA0 becomes a non-breaking space and 0x80 becomes the euro
  // sign.
  EXPECT_EQ(gui_->Window().windowTitle(), start + QStringLiteral(u"Café\u00A0€"));

  // Saved to disk, then changed only in memory; LoadAll brings back the disk name, so the caption
  // must follow a load and not just SetHubName.
  Settings().SetHubName("On disk");
  ASSERT_TRUE(Settings().Save(TSaveMode::Forced));
  Settings().SetHubName("Changed");
  ASSERT_TRUE(Root().SettingsFiles().LoadAll(false));
  EXPECT_EQ(gui_->Window().windowTitle(), start + QStringLiteral(u"On\u00A0disk"));
}

// One row per tree node: the label to find, the page name it must switch to (which may differ in
// case or spacing) and the heading it shows.
struct TNodeRow {
  const char* text;
  const char* page;     // the page that opens
  const char* heading;
};

TEST_F(TGuiTest, EveryTreeNodeOpensItsPageWithItsHeading) {
  const TNodeRow rows[] = {
      {"Hub", "Hub", "Welcome to the world of Kavro"},
      {"Feed", "Feed", "Hub feed"},
      {"Statistics", "Statistics", "Hub statistics"},
      {"TrafficInfo", "Trafficinfo", "Traffic Info"},
      {"About", "About", "About Kavro"},
      {"Settings", "Settings", "General settings"},
      {"Redirects", "Redirects", "Redirects"},
      {"Notifications", "Notifications", "Notifications"},
      {"Text commands", "TextCommands", "Text commands"},
      {"Security", "Security", "Security settings"},
      {"Restrictions", "Restrictions", "Restrictions"},
      {"Banlist", "Banlist", "Ban list"},
      {"Blocked", "Blocked", "Block list"},
      {"Miscellaneous", "Miscellaneous", "Miscellaneous settings"},
      {"Chatrooms", "Chatrooms", "Chat rooms"},
      {"Hublists", "Hublists", "Public registration lists"},
      {"PM scanner", "PMScanner", "Private message scanner"},
      {"MC scanner", "MCScanner", "Mainchat scanner"},
      {"Search scanner", "SearchScanner", "Search scanner"},
      {"User stats", "UserStats", "User statistics"},
      {"ComPort", "ComPort", "Serial control line"},
      {"Users", "Users", "General user settings"},
      {"Profiles", "Profiles", "User profiles"},
      {"Accounts", "Accounts", "User accounts"},
      {"Registered", "Register", "Self registered users"},
      {"ISP/IP", "ISPIP", "ISP/IP lists"},
      {"Lua-scripts", "Lua", "General Lua settings"},
  };
  // Six top-level nodes and 27 nodes in all, while 28 page names exist, so one page has no node of
  // its own.
  QTreeWidget* tree = gui_->Window().Tree();
  EXPECT_EQ(tree->topLevelItemCount(), 6);
  int nodes = 0;
  // The iterator walks children as well as top-level items, so this counts nodes on every level.
  for (QTreeWidgetItemIterator it(tree); *it; ++it) ++nodes;
  EXPECT_EQ(nodes, static_cast<int>(std::size(rows)));
  EXPECT_EQ(TfrmMain::PageNames().size(), 28);
  for (const TNodeRow& row : rows) {
    QTreeWidgetItem* node = gui_->Window().FindNode(row.text);
    ASSERT_NE(node, nullptr) << row.text;
    // Making a node current is enough to switch the page; no click is needed.
    tree->setCurrentItem(node);
    EXPECT_EQ(gui_->Window().CurrentPage(), row.page) << row.text;
    EXPECT_EQ(gui_->Window().Heading(), row.heading) << row.text;
  }
}

// The node names the page "TrafficInfo"; the page is "Trafficinfo": it opens
// regardless of case, and the refresh asks by the page's own name.
TEST_F(TGuiTest, TrafficInfoNodeOpensAndRefreshesItsPage) {
  // Shown first, because page refreshes are skipped while the window is hidden.
  gui_->Window().show();
  int traffic = 0;
  int statistics = 0;
  gui_->SetPageRefresh("Trafficinfo", [&] { ++traffic; });
  gui_->SetPageRefresh("Statistics", [&] { ++statistics; });
  gui_->Window().Tree()->setCurrentItem(gui_->Window().FindNode("TrafficInfo"));
  EXPECT_EQ(gui_->Window().CurrentPage(), "Trafficinfo");
  EXPECT_EQ(traffic, 1);  // the page change's own tick
  // A tick refreshes only the current page: traffic goes from 1 to 2 and statistics stays at 0.
  gui_->UpdateTick();
  EXPECT_EQ(traffic, 2);
  EXPECT_EQ(statistics, 0);
  // Not refreshed while the window is hidden.
  gui_->Window().hide();
  gui_->UpdateTick();
  EXPECT_EQ(traffic, 2);
}

// "Uptime: " alone is 8 characters, so a longer text shows a value was written after it.
TEST_F(TGuiTest, HubPageShowsUptimeWhenShown) {
  gui_->Window().show();
  gui_->Window().Tree()->setCurrentItem(gui_->Window().FindNode("Hub"));
  EXPECT_TRUE(gui_->Window().HubPage()->UptimeLabel()->text().startsWith("Uptime: "));
  EXPECT_GT(gui_->Window().HubPage()->UptimeLabel()->text().size(), 8);
}

// StartHub here only picks the port; once stopped, the Start button runs the button path with its
// question.
TEST_F(TGuiTest, StartAsksUntilTheSettingsPageWasSeen) {
  StartHub();  // only to pick the port; stop again
  ASSERT_TRUE(gui_->StopHub());
  EXPECT_FALSE(gui_->Lifecycle().HubRunning());

  // The single queued answer is No, so the start is refused and the hub stays stopped.
  dialogs_.answers = {TButton::No};
  gui_->Window().HubPage()->StartButton()->click();
  EXPECT_EQ(dialogs_.asked,
            QStringList{"Are you sure you wish to start hub without looking settings first?"});
  EXPECT_FALSE(gui_->Lifecycle().HubRunning());

  gui_->Window().Tree()->setCurrentItem(gui_->Window().FindNode("Settings"));
  EXPECT_TRUE(gui_->SettingsSeen());
  gui_->Window().HubPage()->StartButton()->click();
  // After the Settings page was opened no second question is asked; the count stays at 1 and the
  // hub starts.
  EXPECT_EQ(dialogs_.asked.size(), 1);
  ASSERT_TRUE(gui_->Lifecycle().HubRunning());
  EXPECT_FALSE(gui_->Window().HubPage()->StartButton()->isEnabled());
  EXPECT_TRUE(gui_->Window().HubPage()->StopButton()->isEnabled());
  EXPECT_TRUE(gui_->LockHubAction()->isEnabled());

  // The lock is checked before the stop, to show that stopping both clears and disables it rather
  // than keeping it for the next start.
  gui_->LockHubAction()->setChecked(true);
  gui_->Window().HubPage()->StopButton()->click();
  EXPECT_FALSE(gui_->Lifecycle().HubRunning());
  EXPECT_FALSE(gui_->LockHubAction()->isEnabled());
  EXPECT_FALSE(gui_->LockHubAction()->isChecked());
  EXPECT_TRUE(gui_->Window().HubPage()->StartButton()->isEnabled());
  EXPECT_FALSE(gui_->Window().HubPage()->StopButton()->isEnabled());
}

TEST_F(TGuiTest, StartWarnsOfRegistrationInARegOnlyHub) {
  // The Settings page is opened first so the start below does not stop at the question.
  gui_->Window().Tree()->setCurrentItem(gui_->Window().FindNode("Settings"));
  Settings().HubRegistration = true;
  Settings().RegOnlyHub = true;
  StartHub();
  ASSERT_TRUE(gui_->StopHub());
  // The warning comes from the start action with both registration flags on; the earlier start and
  // stop only prepare the port.
  gui_->StartHubAction();
  TFeedPane* feed = gui_->Window().FeedPane();
  bool warned = false;
  for (int i = 0; i < feed->EntryCount(); ++i)
    warned = warned || feed->Entry(i).contains("Warning! Hub Registration is enabled in the "
                                              "Hublists but this hub is for reg only users!");
  EXPECT_TRUE(warned);
}

// One close case: window shown or not, prompt setting, closed by a signal, and whether a question
// is expected.
struct TCloseRow {
  const char* name;
  bool shown;
  bool prompt;
  bool bySignal;
  bool asks;
};

TEST_F(TGuiTest, CloseAsksOnlyWhenShownWithThePromptOn) {
  const TCloseRow rows[] = {
      {"shown, prompt on", true, true, false, true},
      {"shown, prompt off", true, false, false, false},
      {"in the tray", false, true, false, false},
      {"by a stop signal", true, true, true, false},
  };
  // Each row clears the questions and queues No; the signal row comes last, since the signal flag
  // is set and not cleared between rows.
  for (const TCloseRow& row : rows) {
    dialogs_.asked.clear();
    dialogs_.answers = {TButton::No};
    Settings().PromptOnShutDown = row.prompt;
    gui_->Window().setVisible(row.shown);
    if (row.bySignal) gui_->SetClosingBySignal();
    const bool closes = gui_->CloseQuery();
    EXPECT_EQ(dialogs_.asked.size(), row.asks ? 1 : 0) << row.name;
    // With No as the answer, the window closes exactly when no question was asked.
    EXPECT_EQ(closes, !row.asks) << row.name;  // the answer was No
  }
}

// One exception is thrown on the hub's loop and one from a Qt slot; both must be counted and
// logged as errors.
TEST_F(TGuiTest, ExceptionsReachingEitherLoopBecomeErrorLines) {
  const std::int64_t before = Root().Stats().UnhandledExceptions;
  loop_.Post([] { throw EGUIException("GUI.Test", "from the hub's loop"); });
  QTimer::singleShot(0, [] { throw EKavroException("Slot", "from a Qt slot"); });
  TFeedPane* feed = gui_->Window().FeedPane();
  // Waits until both have been counted, since neither is thrown synchronously here.
  ASSERT_TRUE(SpinUntil([&] { return Root().Stats().UnhandledExceptions == before + 2; }));
  QStringList errors;
  // Only entries in the error colour are kept; mid(11) drops the timestamp prefix, which is 11
  // characters.
  for (int i = 0; i < feed->EntryCount(); ++i)
    if (feed->EntryColour(i) == TFeedPane::KindColour(TFeedKind::Error))
      errors.append(feed->Entry(i).mid(11));  // after "[hh:mm:ss] "
  // Error lines take the form class:source(message).
  EXPECT_TRUE(errors.contains("EGUIException:GUI.Test(from the hub's loop)")) << errors.join("|").toStdString();
  EXPECT_TRUE(errors.contains("EKavroException:Slot(from a Qt slot)")) << errors.join("|").toStdString();
}

// After Shutdown, a new event must add no feed entry, and the window is hidden.
TEST_F(TGuiTest, ShutdownDetachesTheWindowFromTheFeed) {
  TFeedPane* feed = gui_->Window().FeedPane();
  const int before = feed->EntryCount();
  gui_->Shutdown();
  Root().ReportEvent("after shutdown");
  EXPECT_EQ(feed->EntryCount(), before);
  EXPECT_FALSE(gui_->Window().isVisible());
}

// Closing the window stops the program as a signal does: the departures
// of the shutdown share one run bound, and the call that spends it is the
// only one reported.
TEST_F(TGuiTest, ShutdownBoundsTheScriptCallsOfTheDepartures) {
  // A script whose departure handler never returns, so each departure would run until the run
  // bound stops it.
  std::filesystem::create_directories(home_.File("scripts"));
  ASSERT_TRUE(WriteFileAtomic(home_.File("scripts/loop.lua"),
                              "UserDisconnected = function(u) while true do end end\n"));
  gui_->Scripts().ScanAndLoadNew();
  std::uint64_t now = 0;
  // A fake clock that moves 100 ms on each read, so the run bound is reached after a set number of
  // reads, not real time.
  gui_->Scripts().SetRunLimit({TLuaScripts::kRunBoundMs, [&] { return now += 100; }, {}});
  const int port = StartHub();
  ASSERT_GT(port, 0);
  // Three logged-in users give three departures at shutdown.
  TGuiClient users[3];
  const char* nicks[] = {"ann", "bob", "cyd"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(users[i].Connect(port));
    ASSERT_TRUE(users[i].Login(nicks[i])) << users[i].Received();
  }
  std::vector<std::string> lines;
  // The sink is set after the logins, so only lines from the shutdown are counted.
  Root().SetLineSink([&](std::string_view line) { lines.emplace_back(line); });
  gui_->Shutdown();
  const auto count = [&](const std::string& text) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  };
  // Three departures but one report: the first call spends the shared bound, and the remaining
  // calls are not reported.
  EXPECT_EQ(count("loop.lua: UserDisconnected"), 1);
  EXPECT_EQ(count("(3000 ms) is spent"), 1);
}

}  // namespace
