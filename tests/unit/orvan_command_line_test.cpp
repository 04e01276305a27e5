// Command-line options: the accepted spellings, the error messages, the help
// listing, and registration that follows each option's lifetime.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "orvan/command_line.h"

namespace cl = orvan::cl;

namespace {

// These tests drive the orvan::cl option parser from the outside: they build option objects, pass
// it argument lists, and check the values, positionals, error texts and help output that come
// back. Constructing an option registers it under its name and destroying it takes it out again,
// so the fixture's members are known to the parser just while one of its tests runs. Values and
// occurrence counts stay in the option objects between parses, which is why tests that parse
// repeatedly and check them reset all options first. Parsed carries the outcome of one call;
// option values are read from the options themselves.
struct Parsed {
  bool ok;
  std::string error;
  std::vector<std::string> positionals;
};

// Takes the list by value because it inserts a program name in front: the parser reads arguments
// from index 1, so {"-x"} goes in as {"tool", "-x"} with a count of 2. It does not reset the
// options, so callers that check values must do that first.
Parsed parse(std::vector<const char *> args) {
  args.insert(args.begin(), "tool");
  Parsed p;
  p.ok = cl::ParseCommandLineOptions(static_cast<int>(args.size()), args.data(), &p.positionals,
                                     &p.error);
  return p;
}

// Names are prefixed so that options the linked libraries register do not
// collide with them.
class CommandLine : public ::testing::Test {
 protected:
  cl::opt<bool> flag{"ot-flag", cl::desc("A flag"), cl::init(false)};
  // Starts true so that a reset can be seen to restore the initial value rather than plain false.
  cl::opt<bool> onByDefault{"ot-on", cl::init(true)};
  cl::opt<std::string> out{"ot-o", cl::init(""), cl::desc("Output file"), cl::value_desc("file")};
  cl::opt<std::string> mode{"ot-mode", cl::init(std::string("fast"))};
  // One letter, so that its value may be attached: "-qfile".
  cl::opt<std::string> shortValue{"q", cl::init("")};
  cl::opt<bool> aliased{"ot-help", cl::alias_name("ot-h"), cl::desc("Help")};
};

TEST_F(CommandLine, AcceptedSpellings) {
  struct Case {
    std::vector<const char *> args;
    bool flag, on;
    const char *out;
    std::vector<std::string> positionals;
  };
  const Case cases[] = {
      {{}, false, true, "", {}},
      {{"--ot-flag"}, true, true, "", {}},
      {{"-ot-flag"}, true, true, "", {}},
      {{"--ot-flag=true"}, true, true, "", {}},
      {{"--ot-flag=1"}, true, true, "", {}},
      {{"--ot-on=false"}, false, false, "", {}},
      {{"-ot-on=0"}, false, false, "", {}},
      {{"--ot-o=a.c"}, false, true, "a.c", {}},
      {{"--ot-o", "a.c"}, false, true, "a.c", {}},
      {{"-ot-o", "a.c"}, false, true, "a.c", {}},
      {{"--ot-o="}, false, true, "", {}},
      {{"--ot-o=x=y"}, false, true, "x=y", {}},
      {{"-ot-o", "-"}, false, true, "-", {}},  // a value may start with a dash
      {{"in.ir", "--ot-flag", "more.ir"}, true, true, "", {"in.ir", "more.ir"}},
      {{"--ot-flag", "x"}, true, true, "", {"x"}},  // flags take no separate value
      {{"-"}, false, true, "", {"-"}},
      {{"--", "--ot-flag", "-x"}, false, true, "", {"--ot-flag", "-x"}},
      {{"--ot-o", "a", "--ot-o=b"}, false, true, "b", {}},  // the last one wins
      {{"--", "-"}, false, true, "", {"-"}},
      {{"--", "--"}, false, true, "", {"--"}},
  };
  for (const Case &c : cases) {
    // The options outlive the single case. Without this, the false left by "--ot-on=false" would
    // still be there in the "--ot-o=a.c" case, which expects true.
    cl::resetAllOptionsForTesting();
    Parsed p = parse(c.args);
    // The first case has no arguments, and front() on an empty vector is undefined, hence the test
    // for empty.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(flag.getValue(), c.flag);
    EXPECT_EQ(static_cast<bool>(onByDefault), c.on);
    EXPECT_EQ(out.getValue(), c.out);
    EXPECT_EQ(p.positionals, c.positionals);
    // No case names this option, so a changed value would mean that an argument reached the wrong
    // one.
    EXPECT_EQ(mode.getValue(), "fast");
  }
}

TEST_F(CommandLine, OneLetterValuesAndAliases) {
  struct Case {
    std::vector<const char *> args;
    const char *value;
    bool aliased;
    std::vector<std::string> positionals;
  };
  const Case cases[] = {
      {{"-qout.c"}, "out.c", false, {}},
      {{"-q", "out.c"}, "out.c", false, {}},
      {{"-q=out.c"}, "out.c", false, {}},
      {{"-qa=b"}, "a=b", false, {}},  // '=' belongs to the attached value
      {{"-q-"}, "-", false, {}},
      {{"-ot-h"}, "", true, {}},
      {{"--ot-h"}, "", true, {}},
      {{"--ot-help"}, "", true, {}},
      {{"--ot-h=false"}, "", false, {}},
      {{"--", "-qx", "-ot-h"}, "", false, {"-qx", "-ot-h"}},
  };
  for (const Case &c : cases) {
    cl::resetAllOptionsForTesting();
    Parsed p = parse(c.args);
    SCOPED_TRACE(c.args.front());
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(shortValue.getValue(), c.value);
    EXPECT_EQ(aliased.getValue(), c.aliased);
    EXPECT_EQ(p.positionals, c.positionals);
  }
  // A longer option spelled like an attached value is the longer option.
  cl::opt<bool> qLong{"qx"};
  cl::resetAllOptionsForTesting();
  ASSERT_TRUE(parse({"-qx"}).ok);
  // Both options are checked: "-qx" must set the long flag and must not also leave "x" in the
  // one-letter option.
  EXPECT_TRUE(qLong.getValue());
  EXPECT_EQ(shortValue.getValue(), "");
}

TEST_F(CommandLine, CountsOccurrences) {
  cl::resetAllOptionsForTesting();
  ASSERT_TRUE(parse({"--ot-o", "a", "-ot-o=b", "--ot-flag"}).ok);
  // Both spellings add to one count: "--ot-o a" and "-ot-o=b" make 2, although just the last value
  // is kept.
  EXPECT_EQ(out.getNumOccurrences(), 2u);
  EXPECT_EQ(flag.getNumOccurrences(), 1u);
  EXPECT_EQ(mode.getNumOccurrences(), 0u);
  cl::resetAllOptionsForTesting();
  EXPECT_EQ(out.getNumOccurrences(), 0u);
  EXPECT_EQ(out.getValue(), "");
}

TEST_F(CommandLine, Errors) {
  struct Case {
    std::vector<const char *> args;
    const char *error;
  };
  // An unknown option is quoted with its dashes and value, while the suggestion is a bare name
  // with two dashes: "--ot-mdoe=slow" yields '--ot-mode'. A missing value is reported under the
  // registered name instead, so "-ot-o" is quoted as '--ot-o'.
  const Case cases[] = {
      // Unknown options come back as typed, with a registered name they
      // are a slip of: one edit or a swap of neighbours, up to three edits
      // in a long name, or the start of exactly one name.
      {{"--foo"}, "unknown option '--foo'"},
      {{"-foo=1"}, "unknown option '-foo=1'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--ot-flagx"}, "unknown option '--ot-flagx'; did you mean '--ot-flag'?"},
      {{"-ot-falg"}, "unknown option '-ot-falg'; did you mean '--ot-flag'?"},
      {{"--ot-mdoe=slow"}, "unknown option '--ot-mdoe=slow'; did you mean '--ot-mode'?"},
      {{"--ot-hlep"}, "unknown option '--ot-hlep'; did you mean '--ot-help'?"},
      {{"--ot-mod"}, "unknown option '--ot-mod'; did you mean '--ot-mode'?"},
      {{"--ot-fl"}, "unknown option '--ot-fl'; did you mean '--ot-flag'?"},
      {{"--ot-onn-off"}, "unknown option '--ot-onn-off'"},
      {{"--qq"}, "unknown option '--qq'"},  // too short to guess at
      {{"--ot-o"}, "option '--ot-o' requires a value"},
      {{"-ot-o"}, "option '--ot-o' requires a value"},
      {{"--ot-flag=yes"}, "option '--ot-flag' expects true or false, got 'yes'"},
      {{"--ot-flag="}, "option '--ot-flag' expects true or false, got ''"},
  };
  for (const Case &c : cases) {
    // No reset is needed here, since the checks look at the result and the message, and each parse
    // starts with a new error string.
    Parsed p = parse(c.args);
    EXPECT_FALSE(p.ok) << c.args.front();
    EXPECT_EQ(p.error, c.error);
  }
}

TEST_F(CommandLine, PositionalsNeedSomewhereToGo) {
  const char *args[] = {"tool", "in.ir"};
  std::string error;
  // A null list means positionals are not accepted, so "in.ir" turns into an error instead of
  // being collected.
  EXPECT_FALSE(cl::ParseCommandLineOptions(2, args, nullptr, &error));
  EXPECT_EQ(error, "unexpected positional argument 'in.ir'");
  EXPECT_FALSE(cl::ParseCommandLineOptions(2, args, nullptr, nullptr));  // no message wanted
}

TEST_F(CommandLine, AssignmentAndAccessors) {
  out = "set.c";
  EXPECT_EQ(static_cast<const std::string &>(out), "set.c");
  EXPECT_EQ(out.getName(), "ot-o");
  EXPECT_EQ(out.getDescription(), "Output file");
  EXPECT_EQ(out.getValueName(), "file");
  // This option was given no value_desc, so the name falls back to "value"; the help listing
  // prints it as <value>.
  EXPECT_EQ(mode.getValueName(), "value");
  EXPECT_TRUE(out.takesValue());
  EXPECT_FALSE(flag.takesValue());
}

TEST_F(CommandLine, HelpListsOptionsSortedAndAligned) {
  std::string text;
  orvan::raw_string_ostream os(text);
  cl::printHelp(os, "vexil test tool");
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(text.rfind("OVERVIEW: vexil test tool\n\nOPTIONS:\n", 0), 0u) << text;

  // Other options may be registered too; ours must show in name order, with
  // descriptions starting in one column.
  size_t flagLine = text.find("\n  --ot-flag ");
  // The line break right after the name also checks that an option without a description gets no
  // padding.
  size_t modeLine = text.find("\n  --ot-mode=<value>\n");
  size_t outLine = text.find("\n  --ot-o=<file> ");
  size_t onLine = text.find("\n  --ot-on\n");
  // These must stop the test before the positions are used, because npos would make the offsets
  // below meaningless.
  ASSERT_NE(flagLine, std::string::npos) << text;
  ASSERT_NE(modeLine, std::string::npos) << text;
  ASSERT_NE(outLine, std::string::npos) << text;
  ASSERT_NE(onLine, std::string::npos) << text;
  EXPECT_LT(flagLine, modeLine);
  EXPECT_LT(modeLine, outLine);
  EXPECT_LT(outLine, onLine);
  // Each match begins at the line break before its entry, so subtracting it gives a column that
  // can be compared between lines.
  size_t flagColumn = text.find("A flag", flagLine) - flagLine;
  size_t outColumn = text.find("Output file", outLine) - outLine;
  EXPECT_EQ(flagColumn, outColumn);
  // Skips the leading line break and stops before the next one: with breaks at 50 and 80 it takes
  // the 29 characters from 51 to 79.
  std::string flagEntry = text.substr(flagLine + 1, text.find('\n', flagLine + 1) - flagLine - 1);
  // Eight characters are two spaces and the six of "A flag", so the gap is at least two wide and
  // nothing trails the text.
  EXPECT_EQ(flagEntry.substr(flagEntry.size() - 8), "  A flag");
  // An alias stands before the name, and the descriptions stay aligned.
  size_t aliasLine = text.find("\n  --ot-h, --ot-help ");
  ASSERT_NE(aliasLine, std::string::npos) << text;
  EXPECT_EQ(text.find("Help", aliasLine) - aliasLine, flagColumn);
  EXPECT_NE(text.find("\n  -q <value>\n"), std::string::npos) << text;
}

TEST(CommandLineRegistry, OptionsLeaveWhenDestroyed) {
  {
    cl::opt<bool> scoped("ot-scoped");
    std::vector<std::string> positionals;
    const char *args[] = {"tool", "--ot-scoped"};
    ASSERT_TRUE(cl::ParseCommandLineOptions(2, args, &positionals, nullptr));
    EXPECT_TRUE(scoped.getValue());
  }
  // The option's scope has closed, so its name must be unknown again.
  EXPECT_EQ(parse({"--ot-scoped"}).error, "unknown option '--ot-scoped'");
}

TEST(CommandLineRegistry, SharedNamesAllReceiveTheValue) {
  cl::opt<std::string> first("ot-shared");
  cl::opt<std::string> second("ot-shared");
  ASSERT_TRUE(parse({"--ot-shared=v"}).ok);
  EXPECT_EQ(first.getValue(), "v");
  EXPECT_EQ(second.getValue(), "v");
  std::string text;
  orvan::raw_string_ostream os(text);
  cl::printHelp(os, "");
  // The first and last matches are at the same place when the name appears once, though two
  // options hold it.
  EXPECT_EQ(text.find("--ot-shared"), text.rfind("--ot-shared"));  // listed once
  EXPECT_EQ(text.find("OVERVIEW"), std::string::npos);
}

cl::opt<bool> &lazyOption() {
  // A function-local static is initialised once even when threads arrive together, and then stays
  // registered until the program exits.
  static cl::opt<bool> option("ot-lazy", cl::desc("Made on first use"));
  return option;
}

TEST(CommandLineRegistry, ConcurrentRegistration) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([] {
      lazyOption();
      // Each pass registers and removes one option, so eight threads make 1,600 such pairs under a
      // single name, often overlapping.
      for (int i = 0; i < 200; ++i) cl::opt<bool> transient("ot-transient");
    });
  // Parsing has to wait for the joins: only then are all the transient options gone, as the last
  // check expects.
  for (std::thread &t : threads) t.join();
  ASSERT_TRUE(parse({"--ot-lazy"}).ok);
  EXPECT_TRUE(lazyOption().getValue());
  EXPECT_FALSE(parse({"--ot-transient"}).ok);
}

}  // namespace
