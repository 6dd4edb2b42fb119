/*
 * Checks how the window program decides at its start which site folder to work in. Arguments are
 * parsed into a CommandLine, which either opens the window or carries the text of a usage error.
 * ChooseSiteFolder takes that result together with the stored settings and a function that asks
 * the user, and gives the step to take: stay, enter a folder or quit. NotASiteNote then looks at
 * the current folder and says what it lacks to be a site.
 */
#include "window/command_line.h"

#include <optional>
#include <vector>

#include <QDir>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "window/site_folder.h"

namespace {

TEST(ParseCommandLineTest, ReadsTheFolderAndTheChooserAndLeavesQtItsOptions) {
  struct Case {
    const char* name;
    QStringList arguments;
    // No value means that no folder was given, which differs from a folder given as an empty
    // string.
    std::optional<QString> folder;
    bool choose;
  } cases[] = {
      {"nothing", {}, std::nullopt, false},
      {"a folder", {"site"}, "site", false},
      {"the chooser", {"--choose"}, std::nullopt, true},
      {"the chooser and a folder",
       {"--choose", "/srv/site"},
       "/srv/site",
       true},
      {"a folder and the chooser",
       {"/srv/site", "--choose"},
       "/srv/site",
       true},
      {"a folder that looks like an option", {"--", "-site"}, "-site", false},
      {"an empty folder", {""}, "", false},
      {"Qt's options",
       {"-platform", "offscreen", "-style=fusion", "-reverse", "site"},
       "site",
       false},
  };
  // In the row with Qt's options, -platform takes the next word as its value while -reverse takes
  // none, so "site" has to come out as the folder.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandLine command =
        ParseCommandLine(QStringList{"tarnwell"} + c.arguments);
    EXPECT_EQ(CommandLine::Action::kOpenWindow, command.action)
        << command.text.toStdString();
    EXPECT_EQ(c.folder, command.folder);
    EXPECT_EQ(c.choose, command.choose);
  }
}

TEST(ParseCommandLineTest, RefusesWhatItDoesNotKnow) {
  struct Case {
    const char* name;
    QStringList arguments;
    const char* text;
  } cases[] = {
      {"an unknown option", {"--bogus"},
       "tarnwell: Unknown option 'bogus'.\n"
       "Try 'tarnwell --help' for more information.\n"},
      {"a second folder", {"a", "b"},
       "tarnwell: unexpected argument 'b'\n"
       "Try 'tarnwell --help' for more information.\n"},
      {"a Qt option without its value", {"site", "-platform"},
       "tarnwell: Missing value after '-platform'.\n"
       "Try 'tarnwell --help' for more information.\n"},
  };
  // The whole text is compared, with its hint and final line break. Of two folders the second is
  // the one complained about.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandLine command =
        ParseCommandLine(QStringList{"tarnwell"} + c.arguments);
    EXPECT_EQ(CommandLine::Action::kUsageError, command.action);
    EXPECT_EQ(c.text, command.text.toStdString());
  }
}

TEST(ChooseSiteFolderTest, AsksOnlyWithTheChooserAndNoFolder) {
  struct Case {
    const char* name;
    QStringList arguments;
    std::optional<QString> last_chosen;  // kept from an earlier start
    QString answer;                      // empty: the user cancels
    std::vector<QString> asked_at;       // where each question started
    FolderStep::Kind kind;
    QString folder;
    std::optional<QString> kept;         // what is kept for the next start
  } cases[] = {
      {"no chooser", {}, "/srv/old", "/srv/new", {},
       FolderStep::Kind::kStay, "", "/srv/old"},
      {"a folder given wins", {"--choose", "/srv/given"}, "/srv/old",
       "/srv/new", {}, FolderStep::Kind::kStay, "", "/srv/old"},
      {"starts at the folder chosen last", {"--choose"}, "/srv/old",
       "/srv/new", {"/srv/old"}, FolderStep::Kind::kEnter, "/srv/new",
       "/srv/new"},
      {"starts at the working folder the first time", {"--choose"},
       std::nullopt, "/srv/new", {QDir::currentPath()},
       FolderStep::Kind::kEnter, "/srv/new", "/srv/new"},
      {"Cancel ends the program and keeps the last folder", {"--choose"},
       "/srv/old", "", {"/srv/old"}, FolderStep::Kind::kQuit, "",
       "/srv/old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that no lastFolder carries over from the case before. It is
    // declared before `settings`, which writes its file when destroyed and so still finds the
    // folder.
    site::TempDir dir;
    QSettings settings(QString::fromStdString(dir.path() + "tarnwell.conf"),
                       QSettings::IniFormat);
    if (c.last_chosen) settings.setValue("lastFolder", *c.last_chosen);
    std::vector<QString> asked_at;
    const FolderStep step = ChooseSiteFolder(
        ParseCommandLine(QStringList{"tarnwell"} + c.arguments), settings,
        [&](const QString& start) {
          asked_at.push_back(start);
          return c.answer;
        });
    EXPECT_EQ(c.asked_at, asked_at);
    EXPECT_EQ(c.kind, step.kind);
    EXPECT_EQ(c.folder, step.folder);
    // Read back after the step: choosing /srv/new replaces /srv/old, while a cancel or a folder on
    // the command line leaves /srv/old in place.
    const QVariant kept = settings.value("lastFolder");
    EXPECT_EQ(c.kept, kept.isValid() ? std::optional(kept.toString())
                                     : std::nullopt);
  }
}

// A folder that is no site is told at once: what it lacks, and how to
// make one.
TEST(NotASiteNoteTest, NamesWhatTheFolderLacks) {
  site::TempDir dir;
  // NotASiteNote takes no path and judges the current folder, so the test has to work inside
  // `dir`.
  const site::ScopedWorkingDirectory in(dir.path());
  const std::optional<QString> empty = NotASiteNote();
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->contains("it has no input/ and no templates/"))
      << empty->toStdString();
  EXPECT_TRUE(empty->contains("tarnwell-build --init NEW-FOLDER --from " +
                              QDir::currentPath()))
      << empty->toStdString();

  dir.Write("input/News/a.html", "<title>A</title>");
  const std::optional<QString> no_templates = NotASiteNote();
  ASSERT_TRUE(no_templates);
  // The full stop right after templates/ shows that nothing else is listed, now that input/
  // exists.
  EXPECT_TRUE(no_templates->contains("it has no templates/."))
      << no_templates->toStdString();

  // An empty header is enough, as what counts here is that the folders exist.
  dir.Write("templates/header.html", "");
  EXPECT_EQ(NotASiteNote(), std::nullopt);
}

}  // namespace
