/*
 * Table-driven tests for SplitCommandLine: each case pairs an input string with the exact word
 * list expected, and its name becomes the test's name. Blanks are spaces and tabs only, and double
 * quotes group text and join neighbouring text into one word. An unclosed quote runs to the end,
 * and empty quotes make an empty word only when they stand alone. Shell metacharacters and
 * backslashes stay literal.
 */
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

using ludora::platform::SplitCommandLine;

namespace {

struct SplitCase {
    const char* name;
    QString input;
    QStringList expected;
};

class SplitCommandLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, Splits) {
    EXPECT_EQ(SplitCommandLine(GetParam().input), GetParam().expected);
}

const SplitCase kCases[] = {
    {"Empty", "", {}},
    {"OnlyBlanks", " \t  ", {}},
    {"PlainWords", "emu -f  --full ", {"emu", "-f", "--full"}},
    {"TabsSeparate", "emu\t-f\t\tgame", {"emu", "-f", "game"}},
    // The launch line as the front end builds it: stored command + quoted game path.
    {"QuotedPathWithSpaces",
     R"("/opt/my emu/run" -x "/roms/Super Game (E).smc")",
     {"/opt/my emu/run", "-x", "/roms/Super Game (E).smc"}},
    {"QuotesMidWord", R"(a"b c"d e)", {"ab cd", "e"}},
    {"QuoteEndsWordTouchingNext", R"("a b"c)", {"a bc"}},
    {"UnclosedQuoteRunsToEnd", R"(emu "/roms/a  b)", {"emu", "/roms/a  b"}},
    {"EmptyQuotesAlone", R"(emu "" x)", {"emu", "", "x"}},
    {"EmptyQuotesAtEnd", R"(emu "")", {"emu", ""}},
    {"EmptyQuotesInsideWord", R"(a""b ""c)", {"ab", "c"}},
    {"MetacharactersLiteral",
     R"(emu $(rm -rf ~) `id` a;b|c&d <in >out *.smc ~/x $HOME \n a\ b)",
     {"emu", "$(rm", "-rf", "~)", "`id`", "a;b|c&d", "<in", ">out", "*.smc", "~/x", "$HOME", "\\n", "a\\", "b"}},
    {"BackslashDoesNotEscapeQuote", R"("C:\dir\" x)", {"C:\\dir\\", "x"}},
    {"NonAsciiKept", "emu \"/roms/Pokémon ポケモン.gb\"", {"emu", "/roms/Pokémon ポケモン.gb"}},
    {"NewlineIsNotABlank", "a\nb c", {"a\nb", "c"}},
};

// GoogleTest accepts only letters, digits and underscores in parameter names, which is why every
// case name is a single word.
INSTANTIATE_TEST_SUITE_P(Cases, SplitCommandLineTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

} // namespace
