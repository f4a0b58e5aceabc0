/*
 * Connects the hub core (root, scripts, lifecycle) to the Qt main window, menu, tray icon, splash
 * screen and serial control line. The constructor builds these objects and routes window, tray,
 * feed, settings, loop and application callbacks into member functions, most of them inside
 * GuardSlot. Startup then builds the page tree and loads scripts, settings and language, and
 * starts the hub when AutoStart is set. StartHub and StopHub keep the menu actions, hub-page
 * buttons and tray hint in step with the lifecycle's answer. The flags started_ and shutDown_ gate
 * the periodic work, and Shutdown runs once before the destructor unhooks and tears down in
 * dependency order.
 */
#include "gui/main_gui.h"

#include <QAction>
#include <QDate>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>

#include "core/com_port.h"
#include "core/com_port_control.h"
#include "core/commands/text_commands.h"
#include "core/exception_class.h"
#include "core/hub_core.h"
#include "core/hub_feed.h"
#include "core/hub_stats.h"
#include "core/kavro_root.h"
#include "core/nick_list.h"
#include "core/program_lifecycle.h"
#include "core/root_hooks.h"
#include "core/settings_file_set.h"
#include "gui/account_pages.h"
#include "gui/ban_isp_pages.h"
#include "gui/com_port_gui.h"
#include "gui/dialogs.h"
#include "gui/feed_pane.h"
#include "gui/hub_page.h"
#include "gui/hublist_icon.h"
#include "gui/kavro_application.h"
#include "gui/list_pages.h"
#include "gui/live_pages.h"
#include "gui/loop_driver.h"
#include "gui/main_window.h"
#include "gui/scanner_pages.h"
#include "gui/settings_pages.h"
#include "gui/splash_screen.h"
#include "gui/text_1252.h"
#include "gui/tray_icon.h"
#include "scripting/lua_scripts.h"
#include "settings/settings.h"
#include "stats/user_stats_module.h"
#include "utils/constants.h"
#include "utils/program_folder.h"

namespace {

// The pages the update tick refreshes, by exact name.
bool IsLivePage(const QString& name) {
  static const QStringList live = {"Hub", "Statistics", "Blocked", "Trafficinfo", "Lua"};
  return live.contains(name);
}

}  // namespace

// The splash is shown first so the status lines written during construction and Startup appear on
// it.
TMainGui::TMainGui(EventLoop& loop, std::string homeFolder, TDialogs& dialogs)
    : loop_(loop), dialogs_(dialogs), splash_(std::make_unique<TfrmSplashScreen>()) {
  splash_->show();
  SplashStatus(QStringLiteral("Initializing application"));
  // The root is built before the scripts and the lifecycle, which both take it by reference.
  root_ = std::make_unique<TKavroRoot>(loop, std::move(homeFolder), MakeUserStats);
  scripts_ = std::make_unique<TLuaScripts>(*root_);
  lifecycle_ = std::make_unique<TProgramLifecycle>(*root_, root_->Hub());
  window_ = std::make_unique<TfrmMain>();
  BuildMenu();
  // The three callbacks start the hub, stop it and ask the window to close. Starting from the tray
  // uses StartHub, so the confirmation in StartHubAction is not asked.
  tray_ = new TTrayIcon(*window_, {[this] { GuardSlot([this] { StartHub(); }); },
                                   [this] { GuardSlot([this] { StopHub(); }); },
                                   [this] { window_->close(); }});
  tray_->SetHubRunningQuery([this] { return lifecycle_->HubRunning(); });

  TfrmMain::THandlers handlers;
  handlers.PageChosen = [this](QTreeWidgetItem* node) { GuardSlot([&] { ShowPage(node); }); };
  // close stays false when GuardSlot catches an exception, so a failing query keeps the window
  // open; on true the Qt event loop is asked to exit with 0.
  handlers.CloseQuery = [this] {
    bool close = false;
    GuardSlot([&] { close = CloseQuery(); });
    if (close) QCoreApplication::exit(0);
    return close;
  };
  handlers.Minimized = [this] { return tray_->WindowMinimized(); };
  // Showing the window runs one tick at once, so the current page does not wait for the next
  // timer.
  handlers.Shown = [this] { GuardSlot([this] { UpdateTick(); }); };
  window_->SetHandlers(std::move(handlers));

  THubPage* hub = window_->HubPage();
  QObject::connect(hub->StartButton(), &QPushButton::clicked, window_.get(),
                   [this] { GuardSlot([this] { StartHubAction(); }); });
  QObject::connect(hub->StopButton(), &QPushButton::clicked, window_.get(),
                   [this] { GuardSlot([this] { StopHubAction(); }); });

  TFeedPane* feed = window_->FeedPane();
  feed->SetStatusSink([this](const QString& line) { window_->SetStatusText(line); });
  feed->SetBotSink([this](const QString& text) { GuardSlot([&] { SendBotLine(text); }); });
  // The feed writes its lines into this pane until Shutdown or the destructor sets the view back
  // to null.
  root_->Feed().SetView(feed);
  // On a settings change the caption, the tray's enabled state and the tray hint are redrawn.
  root_->SettingsHooks().SetWindowListener([this] {
    SetCaption();
    tray_->SetEnabled(root_->Settings().MinmizeToTray);
    RefreshTray();
  });
  root_->SettingsFiles().SetAboutToLoad([this](std::string_view name) {
    SplashStatus(QStringLiteral("Loading: ") + TextFromBytes(name));
  });
  // The lifecycle's tick only redraws the shown page; PeriodicCheck runs from UpdateTick.
  lifecycle_->SetTickHandler([this] { RefreshShownPage(); });
  hublistIcon_ = std::make_unique<THublistIcon>(
      root_->Settings(), ProgramPath(kImageFolder, ""),
      [this](const std::string& line) { root_->ReportError(line); });
  // Errors from loop callbacks and exceptions caught by the application object both count in the
  // stats and reach the feed through ApplicationException.
  loop_.SetErrorHandler([this](std::exception_ptr error) { ApplicationException(error); });
  if (auto* app = qobject_cast<TKavroApplication*>(QCoreApplication::instance()))
    app->SetExceptionHandler([this](std::exception_ptr error) { ApplicationException(error); });
  driver_ = std::make_unique<TLoopDriver>(loop_);
  BuildComPort();
  BuildPages();
}

// The control line's hooks start with StartHub, which asks no question, and reach the settings
// pages only once they exist.
void TMainGui::BuildComPort() {
  comPort_ = std::make_unique<TComPort>(loop_);
  // Called from the loop: no question may be asked here.
  comPortControl_ = std::make_unique<TComPortControl>(
      *comPort_, root_->Settings(), root_->Stats(),
      TComPortControlHooks{[this] { StopHubAction(); }, [this] { StartHub(); },
                           [this](int level) {
                             // settingsPages_ is still null until BuildPages runs, and a report
                             // may arrive before then.
                             if (settingsPages_) settingsPages_->ShowWorkPace(level);
                           }});
  // Every line read from the port goes to the control, which owns the port's log.
  comPort_->ReceiveCallBack = [this](const std::string& line) { comPortControl_->HandleLine(line); };
  comPortPage_ = new TComPortGui(*comPort_, comPortControl_->Log(),
                                 [this](std::exception_ptr error) { ApplicationException(error); });
  comPortPage_->setObjectName(QStringLiteral("ComPortGui"));
  // Registered under the same page name as the "Serial control line" node in BuildPageTree.
  InstallPage(QStringLiteral("ComPort"), comPortPage_);
}

// Handlers are cleared first so no Qt or loop callback can reach members that are being destroyed.
// The control goes before the port it holds a reference to, and the root's hooks are emptied
// before the lifecycle and the root go.
TMainGui::~TMainGui() {
  if (auto* app = qobject_cast<TKavroApplication*>(QCoreApplication::instance()))
    app->SetExceptionHandler({});
  loop_.SetErrorHandler({});
  driver_.reset();
  DestroyPages();
  comPortControl_.reset();
  comPort_.reset();
  root_->Feed().SetView(nullptr);
  root_->SettingsHooks().SetWindowListener({});
  root_->SettingsFiles().SetAboutToLoad({});
  lifecycle_->SetTickHandler({});
  lifecycle_.reset();
  scripts_.reset();
  hublistIcon_.reset();
  window_.reset();  // before the root: pages may point into it
  root_.reset();
}

// Stop and Lock start disabled because the hub is stopped; StartHub and StopHub switch them over.
void TMainGui::BuildMenu() {
  QMenu* menu = window_->menuBar()->addMenu(QStringLiteral("&Hub"));
  startAction_ = menu->addAction(QStringLiteral("Start Hub"));
  startAction_->setObjectName(QStringLiteral("actStartHub"));
  stopAction_ = menu->addAction(QStringLiteral("Stop Hub"));
  stopAction_->setObjectName(QStringLiteral("actStopHub"));
  stopAction_->setEnabled(false);
  lockHub_ = menu->addAction(QStringLiteral("Lock hub"));
  lockHub_->setObjectName(QStringLiteral("actLockHub"));
  lockHub_->setCheckable(true);
  lockHub_->setEnabled(false);
  QObject::connect(startAction_, &QAction::triggered, window_.get(),
                   [this] { GuardSlot([this] { StartHubAction(); }); });
  QObject::connect(stopAction_, &QAction::triggered, window_.get(),
                   [this] { GuardSlot([this] { StopHubAction(); }); });
}

void TMainGui::SplashStatus(const QString& text) {
  // After HideSplash the splash is invisible, so later status lines are dropped.
  if (splash_ && splash_->isVisible()) splash_->SetStatus(text);
}

void TMainGui::HideSplash() {
  if (splash_) splash_->hide();
}

// Scripts load before settings and language, as kavrod does. livePages_ must already be built by
// BuildPages, since its script panel is used directly. started_ is set last, so UpdateTick does
// nothing while start-up is still running. AutoStart goes through StartHub and skips the
// confirmation.
void TMainGui::Startup() {
  SplashStatus(QStringLiteral("Creating GUI Menu"));
  BuildPageTree();
  SetCaption();
  window_->FeedPane()->ShowFeedLine(TFeedKind::Event, "Application started");
  SplashStatus(QStringLiteral("Loading: Lua scripts"));
  window_->AddPageNode(nullptr, "General Lua settings", "Lua", "Lua-scripts");
  scripts_->SetLoadingListener([this](const std::string& name) {
    SplashStatus(QStringLiteral("Loading: ") + TextFromBytes(name));
    if (livePages_) livePages_->ScriptLoading(name);
  });
  scripts_->LoadScripts(false);
  scripts_->CallGraphicalUserInterface(livePages_->ScriptPanel());
  SplashStatus(QStringLiteral("Loading: Settings"));
  lifecycle_->LoadSettings();
  SplashStatus(QStringLiteral("Loading: Languages"));
  lifecycle_->SelectLanguage();
  settingsPages_->ShowWorkPaceNames();
  SplashStatus(QStringLiteral("Initializing GUI components"));
  window_->HubPage()->ShowLogo(QDate::currentDate());
  ShowAllPages();
  ExpandHints();
  tray_->SetEnabled(root_->Settings().MinmizeToTray);
  RefreshTray();
  if (root_->Settings().AutoStart) {
    SplashStatus(QStringLiteral("Loading: Starting hub"));
    StartHub();
  }
  lifecycle_->StartupDone();
  started_ = true;
  // The window opens on the Hub page with its heading.
  window_->Tree()->setCurrentItem(window_->Tree()->topLevelItem(0));
}

void TMainGui::BuildPageTree() {
  TfrmMain& w = *window_;
  // Cleared first, so building the tree again does not duplicate its nodes.
  w.Tree()->clear();
  QTreeWidgetItem* hub = w.AddPageNode(nullptr, "Welcome to the world of Kavro", "Hub", "Hub");
  w.AddPageNode(hub, "Hub feed", "Feed", "Feed");
  w.AddPageNode(hub, "Hub statistics", "Statistics", "Statistics");
  w.AddPageNode(hub, "Traffic Info", "TrafficInfo", "TrafficInfo");
  w.AddPageNode(hub, "About Kavro", "About", "About");
  QTreeWidgetItem* settings = w.AddPageNode(nullptr, "General settings", "Settings", "Settings");
  w.AddPageNode(settings, "Redirects", "Redirects", "Redirects");
  w.AddPageNode(settings, "Notifications", "Notifications", "Notifications");
  w.AddPageNode(settings, "Text commands", "TextCommands", "Text commands");
  QTreeWidgetItem* security = w.AddPageNode(nullptr, "Security settings", "Security", "Security");
  w.AddPageNode(security, "Restrictions", "Restrictions", "Restrictions");
  w.AddPageNode(security, "Ban list", "Banlist", "Banlist");
  w.AddPageNode(security, "Block list", "Blocked", "Blocked");
  QTreeWidgetItem* misc =
      w.AddPageNode(nullptr, "Miscellaneous settings", "Miscellaneous", "Miscellaneous");
  w.AddPageNode(misc, "Chat rooms", "Chatrooms", "Chatrooms");
  w.AddPageNode(misc, "Public registration lists", "Hublists", "Hublists");
  w.AddPageNode(misc, "Private message scanner", "PMScanner", "PM scanner");
  w.AddPageNode(misc, "Mainchat scanner", "MCScanner", "MC scanner");
  w.AddPageNode(misc, "Search scanner", "SearchScanner", "Search scanner");
  w.AddPageNode(misc, "User statistics", "UserStats", "User stats");
  w.AddPageNode(misc, "Serial control line", "ComPort", "ComPort");
  QTreeWidgetItem* users = w.AddPageNode(nullptr, "General user settings", "Users", "Users");
  w.AddPageNode(users, "User profiles", "Profiles", "Profiles");
  w.AddPageNode(users, "User accounts", "Accounts", "Accounts");
  w.AddPageNode(users, "Self registered users", "Register", "Registered");
  w.AddPageNode(users, "ISP/IP lists", "ISPIP", "ISP/IP");
  w.Tree()->expandAll();
}

// Tooltips are written on one line with "#13" where a line break goes.
void TMainGui::ExpandHints() {
  // For example, a tip "Port#13Default" becomes "Port" and "Default" on two lines; tips without
  // the marker are left as they are.
  for (QWidget* widget : window_->findChildren<QWidget*>()) {
    QString tip = widget->toolTip();
    if (!tip.contains(QStringLiteral("#13"))) continue;
    widget->setToolTip(tip.replace(QStringLiteral("#13"), QStringLiteral("\n")));
  }
}

// A hub named "Home" gives the product name, a space, the version, " - " and "Home".
QString TMainGui::Caption() const {
  return TextFromBytes(kProductName) + QStringLiteral(" ") + TextFromBytes(kProgramVersion) +
         QStringLiteral(" - ") + TextFromBytes(root_->Settings().HubName());
}

void TMainGui::SetCaption() {
  const QString caption = Caption();
  window_->setWindowTitle(caption);
  // The application name follows the caption, so it changes with the hub name.
  QCoreApplication::setApplicationName(caption);
  RefreshTray();
}

void TMainGui::RefreshTray() {
  tray_->SetHint(TextFromBytes(root_->Settings().HubName()), lifecycle_->HubRunning());
}

// When the lifecycle refuses, the method returns false and none of the controls change.
bool TMainGui::StartHub() {
  if (!lifecycle_->StartHub()) return false;
  lockHub_->setEnabled(true);
  startAction_->setEnabled(false);
  window_->HubPage()->StartButton()->setEnabled(false);
  stopAction_->setEnabled(true);
  window_->HubPage()->StopButton()->setEnabled(true);
  RefreshTray();
  return true;
}

bool TMainGui::StopHub() {
  if (!lifecycle_->StopHub()) return false;
  // The lock is unchecked before being disabled, so a later start begins with the hub unlocked.
  lockHub_->setChecked(false);
  lockHub_->setEnabled(false);
  startAction_->setEnabled(true);
  window_->HubPage()->StartButton()->setEnabled(true);
  stopAction_->setEnabled(false);
  window_->HubPage()->StopButton()->setEnabled(false);
  RefreshTray();
  return true;
}

// The warnings are reported even when the user then declines to start. The question is asked only
// until the Settings page has been opened once, which ShowPage records in settingsSeen_.
void TMainGui::StartHubAction() {
  root_->TextCommands().WarnOnConnectRegOnly();
  const TSettings& settings = root_->Settings();
  if (settings.HubRegistration && settings.RegOnlyHub)
    root_->ReportGUI(
        "Warning! Hub Registration is enabled in the Hublists but this hub is for reg only users!");
  if (!settingsSeen_ &&
      !dialogs_.Confirm(QStringLiteral("Are you sure you wish to start hub without looking "
                                       "settings first?")))
    return;
  StartHub();
}

bool TMainGui::CloseQuery() {
  // A close caused by a stop signal never asks; a hidden window or PromptOnShutDown being off also
  // closes without asking.
  if (closingBySignal_) return true;
  if (!window_->isVisible() || !root_->Settings().PromptOnShutDown) return true;
  return dialogs_.Confirm(QStringLiteral("Are you sure you wish to close?"));
}

void TMainGui::ShowPage(QTreeWidgetItem* node) {
  const QString page = TfrmMain::NodePage(node);
  if (page.isEmpty()) return;
  // The flag is set before OpenPage, so choosing the node counts even when the page cannot be
  // opened.
  if (page == QLatin1String("Settings")) settingsSeen_ = true;
  if (!window_->OpenPage(page)) return;
  window_->SetHeading(TfrmMain::NodeHeading(node));
  UpdateTick();
}

void TMainGui::UpdateTick() {
  // Before the start-up is done an automatic save would meet lists not yet
  // loaded.
  if (shutDown_ || !started_) return;
  // The periodic check runs before the redraw, so the page shows the state after the check.
  lifecycle_->PeriodicCheck();
  RefreshShownPage();
}

void TMainGui::SetPageRefresh(const QString& pageName, std::function<void()> refresh) {
  // One refresher per page name; registering a name again replaces its refresher.
  refreshers_[pageName] = std::move(refresh);
}

// The Hub page's uptime is written here directly, then any refresher registered for the page runs;
// an empty function is skipped.
void TMainGui::RefreshShownPage() {
  if (shutDown_ || !window_->isVisible()) return;
  const QString page = window_->CurrentPage();
  if (!IsLivePage(page)) return;
  if (page == QLatin1String("Hub"))
    window_->HubPage()->ShowUptime(TextFromBytes(root_->HubCore().Uptime()));
  const auto it = refreshers_.find(page);
  if (it != refreshers_.end() && it->second) it->second();
}

void TMainGui::ApplicationException(std::exception_ptr error) {
  // Uses root_, which is why the destructor clears both error handlers before the root is
  // destroyed.
  ++root_->Stats().UnhandledExceptions;
  root_->ReportError(UnhandledExceptionText(error));
}

// The text as typed; '|' travels escaped so it can neither end the message
// nor start a command of its own.
void TMainGui::SendBotLine(const QString& text) {
  // With bot name "Bot" and text "hi" the message is "<Bot> hi|"; AppendFeedWireText escapes any
  // '|' in the text, so the final '|' is the only one that ends the message.
  std::string message = "<" + root_->Settings().BotName() + "> ";
  AppendFeedWireText(message, BytesFromText(text));
  message += '|';
  root_->NickList().SendToAll(message);
}

void TMainGui::LoadhublistIcon(const QString& address, std::function<void()> done) {
  hublistIcon_->Load(address, std::move(done));
}

void TMainGui::Shutdown() {
  // The flag makes a second call do nothing and also stops UpdateTick and RefreshShownPage from
  // running later.
  if (shutDown_) return;
  shutDown_ = true;
  // The departures ahead call the scripts; none of them may hold the save.
  scripts_->BeginStopping();
  // The window is hidden, and the feed and settings listeners are detached, before the lifecycle
  // shutdown, so lines produced while stopping never reach the pane.
  window_->hide();
  root_->Feed().SetView(nullptr);
  root_->SettingsHooks().SetWindowListener({});
  lifecycle_->Shutdown();
}
