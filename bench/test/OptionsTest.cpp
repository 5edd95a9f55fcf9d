// The command line: values are checked and named in the error, unknown names
// refused.
#include "bench/compare/Options.h"

#include <gtest/gtest.h>

#include <vector>

namespace morvane::bench {
namespace {

// What one ParseOptions call gives back: the options, empty after a refusal or a call for help,
// and the two values it sets through its arguments.
struct TParse {
  std::optional<TOptions> options;
  std::string message;
  bool help = false;
};

TParse Parse(std::vector<std::string> args) {
  // The program name takes the place of argv[0]. It goes in before any pointer is taken, because
  // inserting moves the strings.
  args.insert(args.begin(), "morvane_compare");
  std::vector<char*> argv;
  // These pointers lead into args, which must stay unchanged until ParseOptions returns.
  for (std::string& a : args) argv.push_back(a.data());
  TParse p;
  p.options = ParseOptions(static_cast<int>(argv.size()), argv.data(), p.message, p.help);
  return p;
}

TEST(Options, Defaults) {
  const TParse p = Parse({});
  // Stops the test here if there are no options, as the lines below dereference them.
  ASSERT_TRUE(p.options);
  EXPECT_EQ(p.options->repeat, 5);
  EXPECT_TRUE(p.options->patterns.empty());
  EXPECT_TRUE(p.options->engines.empty());
  EXPECT_FALSE(p.options->check_only);
  EXPECT_TRUE(p.options->worst_cases);
}

TEST(Options, EveryOptionTaken) {
  // A repeated --pattern adds to the list in the order given, so links stays before email.
  const TParse p = Parse({"--repeat", "3", "--budget", "250", "--pattern", "links", "--pattern", "email", "--engine",
                          "re2", "--corpus", "/tmp/pages", "--check-only", "--no-worst-cases"});
  ASSERT_TRUE(p.options) << p.message;
  EXPECT_EQ(p.options->repeat, 3);
  EXPECT_EQ(p.options->budget, std::chrono::milliseconds(250));
  EXPECT_EQ(p.options->patterns, (std::vector<std::string>{"links", "email"}));
  EXPECT_EQ(p.options->engines, (std::vector<std::string>{"re2"}));
  EXPECT_EQ(p.options->corpus, "/tmp/pages");
  EXPECT_TRUE(p.options->check_only);
  EXPECT_FALSE(p.options->worst_cases);
}

// A command line to refuse and a piece of text that the error must contain.
struct TBadLine {
  std::vector<std::string> args;
  std::string_view says;
};

class OptionsRefuse : public ::testing::TestWithParam<TBadLine> {};

TEST_P(OptionsRefuse, WithAMessage) {
  const TParse p = Parse(GetParam().args);
  EXPECT_FALSE(p.options);
  EXPECT_FALSE(p.help);
  // Only a part is compared, so the rest of the wording may change without breaking the cases.
  EXPECT_NE(p.message.find(GetParam().says), std::string::npos) << p.message;
}

// The values cover zero, a non-number, a negative number and names not known; the lone --repeat
// ends the line before its value.
INSTANTIATE_TEST_SUITE_P(Cases, OptionsRefuse,
                         ::testing::Values(TBadLine{{"--repeat", "0"}, "--repeat"}, TBadLine{{"--repeat", "x"}, "--repeat"},
                                           TBadLine{{"--repeat"}, "needs a value"},
                                           TBadLine{{"--budget", "-1"}, "--budget"},
                                           TBadLine{{"--pattern", "nope"}, "unknown pattern 'nope'"},
                                           TBadLine{{"--engine", "perl"}, "unknown engine 'perl'"},
                                           TBadLine{{"--fast"}, "unknown option '--fast'"}));

TEST(Options, HelpIsNoError) {
  // Help leaves the options empty just as a refusal does, so only the flag tells the two apart;
  // the usage text arrives in message.
  const TParse p = Parse({"--help"});
  EXPECT_FALSE(p.options);
  EXPECT_TRUE(p.help);
  EXPECT_NE(p.message.find("usage:"), std::string::npos);
}

}  // namespace
}  // namespace morvane::bench
