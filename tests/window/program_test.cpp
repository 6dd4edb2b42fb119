// The tarnwell program as a user starts it: its command line, before any
// window exists.

#include <string>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

// The defaults describe a program that did not finish, so a timeout cannot pass for a normal exit
// with status 0.
struct Outcome {
  bool exited_normally = false;
  int status = -1;
  std::string out;
  std::string err;
};

// The environment of a machine without a display: an application object
// would abort the program here, so an ordinary exit shows none was made.
QProcessEnvironment WithoutDisplay() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.insert("QT_QPA_PLATFORM", "no-such-platform");
  return env;
}

// Runs the program to its end and collects both output streams. The arguments are passed as a list
// without a shell, so paths need no quoting.
Outcome RunTarnwell(const QStringList& arguments) {
  QProcess process;
  process.setProcessEnvironment(WithoutDisplay());
  process.start(QStringLiteral(TARNWELL_EXE), arguments);
  Outcome outcome;
  if (!process.waitForFinished(30000)) {
    process.kill();
    // kill() only sends the signal; this waits until the process is really gone before `process`
    // is destroyed.
    process.waitForFinished();
    return outcome;
  }
  // Read along with the exit code, because that code means nothing after a crash.
  outcome.exited_normally = process.exitStatus() == QProcess::NormalExit;
  outcome.status = process.exitCode();
  outcome.out = process.readAllStandardOutput().toStdString();
  outcome.err = process.readAllStandardError().toStdString();
  return outcome;
}

TEST(ProgramTest, HelpAndVersionNeedNoDisplay) {
  struct Case {
    const char* argument;
    std::string out_start;
  } cases[] = {
      {"--help", "Usage: tarnwell [options] [DIR]\n"},
      {"-h", "Usage: tarnwell [options] [DIR]\n"},
      {"--version", "tarnwell " TARNWELL_VERSION "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    const Outcome outcome = RunTarnwell({c.argument});
    ASSERT_TRUE(outcome.exited_normally) << outcome.err;
    EXPECT_EQ(0, outcome.status) << outcome.err;
    // Only the beginning is compared, since the help goes on after its usage line.
    EXPECT_EQ(c.out_start, outcome.out.substr(0, c.out_start.size()));
    EXPECT_EQ("", outcome.err);
  }
  // The help names every option and argument the program takes.
  const std::string help = RunTarnwell({"--help"}).out;
  for (const char* option : {"--help", "--version", "--choose", "DIR"}) {
    EXPECT_NE(std::string::npos, help.find(option)) << option;
  }
}

TEST(ProgramTest, RefusesAWrongCommandLineOrFolderWithoutOpeningAWindow) {
  site::TempDir dir;
  dir.Write("a-file", "");
  // The name is joined without a separator, so path() has to end in a slash for `file` below to
  // name the file just written.
  const std::string missing = dir.path() + "missing";
  const std::string file = dir.path() + "a-file";
  struct Case {
    const char* name;
    QStringList arguments;
    std::string err;
  } cases[] = {
      {"an unknown option", {"--bogus"},
       "tarnwell: Unknown option 'bogus'.\n"
       "Try 'tarnwell --help' for more information.\n"},
      {"a missing folder", {QString::fromStdString(missing)},
       "tarnwell: cannot enter folder " + missing +
           ": No such file or directory\n"},
      {"a missing folder with the chooser",
       {"--choose", QString::fromStdString(missing)},
       "tarnwell: cannot enter folder " + missing +
           ": No such file or directory\n"},
      {"a file", {QString::fromStdString(file)},
       "tarnwell: cannot enter folder " + file + ": Not a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = RunTarnwell(c.arguments);
    ASSERT_TRUE(outcome.exited_normally) << outcome.err;
    // Status 2 marks a refusal, with the reason on the error stream alone and nothing on standard
    // output.
    EXPECT_EQ(2, outcome.status);
    EXPECT_EQ(c.err, outcome.err);
    EXPECT_EQ("", outcome.out);
  }
}

TEST(ProgramTest, WithoutADisplaySaysSoAndPointsToTheConsole) {
  site::TempDir dir;
  struct Case {
    const char* name;
    const char* platform;  // QT_QPA_PLATFORM, or none
  } cases[] = {
      {"no display for the default platform", nullptr},
      {"no display for X", "xcb"},
      {"a platform that does not exist", "no-such-platform"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QProcessEnvironment env = WithoutDisplay();
    // Removes the made-up platform that WithoutDisplay() sets, so that the case with a null
    // platform tests Qt's own default choice.
    env.remove("QT_QPA_PLATFORM");
    if (c.platform != nullptr) env.insert("QT_QPA_PLATFORM", c.platform);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TARNWELL_EXE),
                  {QString::fromStdString(dir.path())});
    ASSERT_TRUE(process.waitForFinished(30000));
    const std::string err = process.readAllStandardError().toStdString();
    // Qt aborts the process when it cannot load a platform, so a normal exit shows that the
    // program noticed the problem beforehand.
    ASSERT_EQ(QProcess::NormalExit, process.exitStatus()) << err;
    EXPECT_EQ(2, process.exitCode()) << err;
    // Position 0 means that the output begins with this text, so no message from Qt may come
    // before it.
    EXPECT_EQ(0u, err.find("tarnwell: cannot open a display (")) << err;
    EXPECT_NE(std::string::npos, err.find("tarnwell-build")) << err;
    // This word comes from Qt's own advice for a platform plugin that fails to load, which must
    // not reach the user.
    EXPECT_EQ(std::string::npos, err.find("Reinstalling")) << err;
  }
}

TEST(ProgramTest, EntersTheFolderBeforeTheWindowOpens) {
  site::TempDir dir;
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  process.setProcessEnvironment(env);
  // Started elsewhere, told the folder.
  process.setWorkingDirectory(QDir::tempPath());
  process.start(QStringLiteral(TARNWELL_EXE),
                {QString::fromStdString(dir.path())});
  ASSERT_TRUE(process.waitForStarted());
  // On Linux this link points to the current working directory of the running process, so the
  // folder change can be seen from outside.
  const QString cwd =
      QStringLiteral("/proc/%1/cwd").arg(process.processId());
  // Made canonical because the link shows the resolved path, while the temporary directory may be
  // reached through a symbolic link.
  const QString expected =
      QFileInfo(QString::fromStdString(dir.path())).canonicalFilePath();
  // Polls, because the process starts in the general temporary folder and changes to its own only
  // a little later.
  const bool entered = QTest::qWaitFor(
      [&] { return QFileInfo(cwd).canonicalFilePath() == expected; }, 30000);
  // Must be read before kill(). It tells a program that entered the folder and kept running from
  // one that entered it and then quit.
  const bool still_running = process.state() == QProcess::Running;
  process.kill();
  process.waitForFinished();
  EXPECT_TRUE(entered);
  EXPECT_TRUE(still_running) << process.readAllStandardError().toStdString();
}

}  // namespace
