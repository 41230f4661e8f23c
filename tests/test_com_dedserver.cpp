// dedserver as a process on a temporary install: start-up order, command
// line, saved configuration and profiles, errors, journal, log, the idle
// watchdog and quit.
#include "support/process.h"
#include "support/sv_net_server.h"
#include "support/temp_install.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Paths of the install and a UDP port the system picks, so that servers of
// tests running side by side never meet.
std::vector<std::string> ServerArgs(const TempInstall &inst) {
  std::vector<std::string> args = inst.PathArgs();
  args.insert(args.end(), {"+set", "net_port", "0"});
  return args;
}

// Each start-up script reports itself by querying a cvar it set, which the
// console prints as "name" is:"value" ... on standard output
void WriteScripts(TempInstall &inst) {
  inst.WriteBase("default.cfg", "set from_default 1\nfrom_default\n");
  inst.WriteBase("autoexec.cfg", "set from_autoexec 1\nfrom_autoexec\n");
  inst.WriteHome("qzconfig.cfg", "set from_config 1\nfrom_config\n");
}

// Starts dedserver, waits for the end of start-up, types the lines and
// waits for the exit.
ProcessResult RunServer(TempInstall &inst, const std::vector<std::string> &args,
                        const std::string &typed = "quit\n") {
  ProcessOptions opt;
  opt.args = ServerArgs(inst);
  opt.args.insert(opt.args.end(), args.begin(), args.end());
  opt.cwd = inst.Root();
  // Standard input stays open because the lines are typed only once start-up is over. If that
  // point is not reached, nothing is typed and Wait collects what was printed. The typed text has
  // to end in quit unless the server ends by itself, or the wait runs into its limit.
  opt.closeStdin = false;
  AddHeadlessEnv(opt);
  ChildProcess child;
  // The ASSERT_ macros return without a value, so they cannot be used in a function that has a
  // result.
  EXPECT_TRUE(child.Start(VUMA_DEDSERVER_PATH, opt));
  if (child.WaitForOutput("Working directory: ", 60000)) child.WriteStdin(typed);
  ProcessResult r = child.Wait(60000);
  EXPECT_FALSE(r.timedOut) << r.out << r.err;
  return r;
}

bool InOrder(const std::string &out, const std::vector<std::string> &texts) {
  size_t at = 0;
  for (const std::string &t : texts) {
    // Each search starts behind the previous match, so a text listed twice has to be printed
    // twice, while other output may lie in between.
    size_t found = out.find(t, at);
    if (found == std::string::npos) {
      ADD_FAILURE() << "missing or out of order: \"" << t << "\" in\n" << out;
      return false;
    }
    at = found + t.size();
  }
  return true;
}

// The closing quote is part of the text, so a value of 1 does not match 10. This form fits
// standard output only; in the log a ^7 stands ahead of that quote.
std::string Shown(const std::string &name, const std::string &value) {
  return "\"" + name + "\" is:\"" + value + "\"";
}

TEST(Dedserver, StartsInOrderRunsTheCommandLineAndQuits) {
  TempInstall inst;
  WriteScripts(inst);
  inst.WriteBase("gameinfo.dat", "spEnabled\ndefaultGameType 4\n");
  // The typed from_autoexec prints its value a second time, behind the output of the command line,
  // which shows that the console takes input once start-up is over.
  ProcessResult r = RunServer(inst, {"+set", "from_line", "7", "+from_line"}, "from_autoexec\nquit\n");

  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(InOrder(r.out, {"VUMA-QZ 0.99b (2.60d) Linux Jan  1 2021\n",
                              Shown("from_default", "1"),
                              Shown("from_config", "1"),
                              Shown("from_autoexec", "1"),
                              "Hunk_Clear: reset the hunk ok\n",
                              "--- Common Initialization Complete ---\n",
                              "Working directory: " + inst.Root() + "\n",
                              Shown("from_line", "7"),
                              Shown("from_autoexec", "1")}));
  // InOrder would accept other output ahead of the version line. rfind with position 0 matches
  // only at the very start.
  EXPECT_EQ(r.out.rfind("VUMA-QZ", 0), 0u) << "the version line comes first";
}

TEST(Dedserver, SafeOrCvarRestartSkipsTheSavedConfiguration) {
  // The word has to match as a whole but in any case: +SaFe counts, +safety does not. cvar_restart
  // also counts when it comes behind another command.
  struct Case {
    std::vector<std::string> args;
    bool config;
  } cases[] = {
      {{}, true},
      {{"+safe"}, false},
      {{"+SaFe"}, false},
      {{"+set", "x", "1", "+cvar_restart"}, false},
      {{"+safety"}, true},
  };
  for (const Case &c : cases) {
    // Each case gets a fresh install, so that nothing a server leaves in its home folder can
    // change the next case.
    TempInstall inst;
    WriteScripts(inst);
    ProcessResult r = RunServer(inst, c.args);
    std::string label = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(r.exitCode, 0) << label;
    EXPECT_NE(r.out.find(Shown("from_default", "1")), std::string::npos) << label;
    EXPECT_NE(r.out.find(Shown("from_autoexec", "1")), std::string::npos) << label;
    EXPECT_EQ(r.out.find(Shown("from_config", "1")) != std::string::npos, c.config) << label << "\n" << r.out;
    // The first-run preset is skipped in safe mode too.
    EXPECT_EQ(r.out.find("preset_high.cfg") != std::string::npos, c.config) << label;
  }
}

TEST(Dedserver, ProfileConfigurationAndPidFile) {
  TempInstall inst;
  WriteScripts(inst);
  inst.WriteBase("gameinfo.dat", "usesProfiles 1\n");
  inst.WriteHome("profiles/defaultprofile.dat", "alice\n");
  inst.WriteHome("profiles/alice/qzconfig.cfg", "set from_profile 1\nfrom_profile\n");
  inst.WriteHome("autoexec.cfg", "set from_autoexec 1\ncom_crashed\n");

  // The steps of RunServer are spelled out here because the pid file has to be looked at while the
  // server runs. Waiting for the last start-up line comes first, since the file may not exist
  // before that.
  ProcessOptions opt;
  opt.args = ServerArgs(inst);
  opt.args.push_back("+com_crashed");
  opt.closeStdin = false;
  AddHeadlessEnv(opt);
  ChildProcess child;
  ASSERT_TRUE(child.Start(VUMA_DEDSERVER_PATH, opt));
  ASSERT_TRUE(child.WaitForOutput("Working directory: ", 60000));
  EXPECT_EQ(inst.ReadHome("profiles/alice/profile.pid"), "0") << "written while the server runs";
  child.WriteStdin("quit\n");
  ProcessResult r = child.Wait(60000);

  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(InOrder(r.out, {Shown("from_profile", "1"), Shown("com_crashed", "0")}));
  EXPECT_EQ(r.out.find(Shown("from_config", "1")), std::string::npos) << "the plain configuration is not used";
  EXPECT_FALSE(inst.HomeExists("profiles/alice/profile.pid")) << "quit deletes the pid file";
}

TEST(Dedserver, StalePidFileMarksTheScriptsAsAfterACrash) {
  TempInstall inst;
  WriteScripts(inst);
  inst.WriteBase("gameinfo.dat", "usesProfiles 1\n");
  inst.WriteHome("profiles/defaultprofile.dat", "bob");
  // This file stands for a server that ended without quit, which would have deleted it.
  inst.WriteHome("profiles/bob/profile.pid", "4242");
  inst.WriteHome("autoexec.cfg", "com_crashed\n");
  ProcessResult r = RunServer(inst, {"+com_crashed"});
  EXPECT_EQ(r.exitCode, 0);
  // com_crashed is 1 while the start-up scripts run and back at 0 once the command line runs.
  // autoexec.cfg prints the first value, the +com_crashed argument the second.
  EXPECT_TRUE(InOrder(r.out, {"WARNING: profile.pid found for profile 'bob' - system settings will revert to "
                              "defaults\n",
                              Shown("com_crashed", "1"), "--- Common Initialization Complete ---",
                              Shown("com_crashed", "0")}));
}

TEST(Dedserver, ProfileNamesThatAreNotPlainAreNeverUsed) {
  // The quotes make each text a single token. Put into a console line as they are, the first two
  // names would end that line and run "set injected 1", and the third would lead out of the
  // profiles folder.
  const char *names[] = {"\"p;set injected 1;x\"", "\"p\nset injected 1\"", "\"../../etc\""};
  for (const char *name : names) {
    TempInstall inst;
    WriteScripts(inst);
    inst.WriteBase("gameinfo.dat", "usesProfiles 1\n");
    inst.WriteHome("profiles/defaultprofile.dat", name);
    // The +injected argument asks for the cvar, which the server can answer only if a set command
    // hidden in the name has run.
    ProcessResult r = RunServer(inst, {"+injected"});
    EXPECT_EQ(r.exitCode, 0) << name;
    // The warning is demanded only for the names with a semicolon or a slash. For the one with a
    // newline it is enough that nothing in it was run or used as a profile.
    if (strchr(name, ';') || strchr(name, '/')) {
      EXPECT_NE(r.out.find("WARNING: profile name is not a plain name"), std::string::npos) << name;
    }
    EXPECT_EQ(r.out.find("\"injected\" is:"), std::string::npos) << name << "\n" << r.out;
    EXPECT_EQ(r.out.find("execing profiles/"), std::string::npos) << name;
  }
}

TEST(Dedserver, DropErrorKeepsTheServerRunning) {
  TempInstall inst;
  WriteScripts(inst);
  ProcessResult r = RunServer(inst, {"+set", "developer", "1", "+error", "drop"}, "from_autoexec\nquit\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The typed from_autoexec is searched for behind the error text, so the value printed during
  // start-up cannot satisfy it.
  EXPECT_TRUE(InOrder(r.out, {"********************\nERROR: Testing drop error\n********************\n",
                              Shown("from_autoexec", "1")}));
}

TEST(Dedserver, FatalErrorsEndWithTheTextOnStandardErrorAndExitCodeOne) {
  // An empty gameinfo means that the file is not written. Without the word drop, the error command
  // is fatal.
  struct Case {
    const char *name;
    std::vector<std::string> args;
    std::string gameinfo;
    std::string text;
  } cases[] = {
      {"error command", {"+set", "developer", "1", "+error"}, "", "Testing fatal error"},
      {"bad game info", {}, "spEnabled\nnoSuchKey 3\n", "Com_GetGameInfo: bad syntax."},
      {"game info value missing", {}, "defaultGameType\n", "Com_GetGameInfo: bad syntax."},
  };
  for (const Case &c : cases) {
    TempInstall inst;
    WriteScripts(inst);
    if (!c.gameinfo.empty()) inst.WriteBase("gameinfo.dat", c.gameinfo);
    // RunServer expects start-up to finish and then types quit. These servers end by themselves,
    // so the process is just run to its end.
    ProcessOptions opt;
    opt.args = ServerArgs(inst);
    opt.args.insert(opt.args.end(), c.args.begin(), c.args.end());
    AddHeadlessEnv(opt);
    ProcessResult r = RunProcess(VUMA_DEDSERVER_PATH, opt);
    EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find(c.text + "\n"), std::string::npos) << c.name << ": " << r.err;
  }
}

TEST(Dedserver, BadGameInfoValuesWarnAndStartUpGoesOn) {
  TempInstall inst;
  WriteScripts(inst);
  // A bad value only warns, whereas an unknown key or a missing value ends the server. The last
  // number does not fit into 32 bits; no warning is demanded for it, only that start-up gets past
  // it.
  inst.WriteBase("gameinfo.dat", "defaultGameType many\nspGameTypes 1 x 99999999999\n");
  ProcessResult r = RunServer(inst, {});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("WARNING: Com_GetGameInfo: bad value 'many' for defaultGameType"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("WARNING: Com_GetGameInfo: bad value 'x' for spGameTypes"), std::string::npos);
  EXPECT_NE(r.out.find("--- Common Initialization Complete ---"), std::string::npos);
}

TEST(Dedserver, JournalRecordedAndReplayedRunsTheSameCommands) {
  TempInstall inst;
  WriteScripts(inst);
  // Each value is printed before the next set replaces it, so the output shows that both commands
  // ran and in which order.
  const std::string typed = "set j_a first\nj_a\nset j_a second\nj_a\nquit\n";
  ProcessResult rec = RunServer(inst, {"+set", "journal", "1"}, typed);
  ASSERT_EQ(rec.exitCode, 0) << rec.err;
  EXPECT_NE(rec.out.find("Journaling events\n"), std::string::npos);
  EXPECT_TRUE(InOrder(rec.out, {Shown("j_a", "first"), Shown("j_a", "second")}));

  // The replay takes nothing from standard input: the journal has it all.
  ProcessResult rep = RunServer(inst, {"+set", "journal", "2"}, "");
  ASSERT_EQ(rep.exitCode, 0) << rep.err;
  EXPECT_NE(rep.out.find("Replaying journaled events\n"), std::string::npos);
  EXPECT_TRUE(InOrder(rep.out, {Shown("j_a", "first"), Shown("j_a", "second")}));
}

TEST(Dedserver, LogFileModeTwoStartsWithItsOpeningLine) {
  TempInstall inst;
  WriteScripts(inst);
  ProcessResult r = RunServer(inst, {"+set", "logfile", "2"}, "from_autoexec\nquit\n");
  EXPECT_EQ(r.exitCode, 0);
  std::string log = inst.ReadHome("qzconsole.log");
  EXPECT_EQ(log.rfind("logfile opened on ", 0), 0u) << log;
  EXPECT_EQ(log.find("VUMA-QZ"), std::string::npos) << "printed before the file system started";
  // The log keeps the colour escapes the terminal drops.
  EXPECT_TRUE(InOrder(log, {"\"from_default\" is:\"1^7\"", "--- Common Initialization Complete ---",
                            "\"from_autoexec\" is:\"1^7\""}));
}

TEST(Dedserver, TerminationSignalRunsQuit) {
  TempInstall inst;
  WriteScripts(inst);
  inst.WriteBase("gameinfo.dat", "usesProfiles 1\n");
  inst.WriteHome("profiles/defaultprofile.dat", "carol");
  for (int sig : {SIGTERM, SIGINT}) {
    ProcessOptions opt;
    opt.args = ServerArgs(inst);
    opt.closeStdin = false;
    AddHeadlessEnv(opt);
    ChildProcess child;
    ASSERT_TRUE(child.Start(VUMA_DEDSERVER_PATH, opt));
    ASSERT_TRUE(child.WaitForOutput("Working directory: ", 60000));
    // The file has to exist at this point, otherwise its absence after the signal would prove
    // nothing.
    ASSERT_TRUE(inst.HomeExists("profiles/carol/profile.pid"));
    child.Signal(sig);
    ProcessResult r = child.Wait(60000);
    // Left to its default action, the signal would kill the process, which is not a normal exit
    // with code 0.
    EXPECT_EQ(r.exitCode, 0) << sig;
    EXPECT_FALSE(inst.HomeExists("profiles/carol/profile.pid")) << "the quit path ran";
  }
}

// The watchdog counts from the latest time the server was left without a
// map, not from the first.
TEST(Dedserver, WatchdogWaitsItsFullTimeAfterAMapHasRun) {
  const int watchdogMs = 6000;
  TestServer server;
  TestServerSetup setup;
  // com_watchdog takes seconds, so 6000 ms becomes 6. The command to run on the trigger is a bare
  // echo, which leaves the server as it is.
  setup.cvars = {{"com_watchdog", std::to_string(watchdogMs / 1000)}, {"com_watchdog_cmd", "echo"}};
  ASSERT_TRUE(server.Start(setup)) << server.Out();

  // idle for a moment, then a map that runs for longer than the watchdog's time
  size_t mark = server.Mark();
  server.Type("killserver");
  ASSERT_TRUE(server.WaitForOutput("----- Server Shutdown -----", 10000, mark));
  server.Type("map rooms");
  ASSERT_EQ(server.CvarValue("sv_running", 30000), "1");
  // The map is kept up for over 7 seconds against a watchdog time of 6. A count that began at the
  // first killserver would have run out by then and would trigger right after the second one.
  // Draining meanwhile keeps reading the server's output.
  const Uint32 mapStart = SDL_GetTicks();
  while (static_cast<int>(SDL_GetTicks() - mapStart) <= watchdogMs + 1000) server.Drain(50);

  mark = server.Mark();
  // The time is read before the line is typed, so the measured span cannot be shorter than the
  // server's own idle time.
  const Uint32 idleStart = SDL_GetTicks();
  server.Type("killserver");
  ASSERT_TRUE(server.WaitForOutput("Idle Server with no map - triggering watchdog\n", 60000, mark))
      << server.Out().substr(mark);
  // the server cannot have started counting before the line was typed
  EXPECT_GT(static_cast<int>(SDL_GetTicks() - idleStart), watchdogMs);
  // With 6 seconds set, the warning is due about 2 seconds into the idle time. If it is missing,
  // find returns npos, the largest value, and the comparison fails as well. Searching from the
  // mark leaves out whatever the first idle phase printed.
  const size_t warned = server.Out().find("WARNING: watchdog will trigger in 4 seconds\n", mark);
  EXPECT_LT(warned, server.Out().find("Idle Server with no map", mark));
}

}  // namespace
