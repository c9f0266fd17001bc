/*
 * Checks how BulletML_Node_Number sorts a text into a kind (literal, parameter, object, built-in,
 * global or dynamic variable, or compiled expression) and what it evaluates to. The fixture
 * supplies a filled parameter vector, an object variable map, a fake built-in table and GameInfo
 * records handed to g_gameInfo, so every kind has something to read. Further tests check the
 * postfix token list from StringCalc::parse, caching by text in the number manager, dynamic
 * variables that chain or loop, the fatal exit on a text with no tokens, and compiling on two
 * threads while a third evaluates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <string>
#include <vector>

#include "platform/Thread.h"
#include "records/GameInfo.h"
#include "script/BuiltinVariableTable.h"
#include "script/BulletML_Node_Number.h"
#include "script/BulletML_Node_Number_Manager.h"
#include "script/CalcTokenList.h"
#include "script/StringCalc.h"
#include "script/VecParam.h"
#include "support/ScopedGlobal.h"
#include "support/TestSupport.h"

namespace {

// Two built-in variables stand for the engine's table.
struct FakeBuiltins : BuiltinVariableTable {
    // Exactly two names get ids, 34 and 3; any other name gives id 0, so "$_nosuch" below reads
    // 0.0.
    std::uint32_t idOf(std::string_view name) override {
        if (name == "_score") return 34;
        if (name == "_framenum") return 3;
        return 0;
    }
    // Unknown ids, 0 among them, read 0.0.
    double valueOf(std::uint32_t id) override {
        if (id == 34) return 1234.5;
        if (id == 3) return 60.0;
        return 0.0;
    }
};
// One shared instance, handed to the fixture's ScopedPeer for each test.
FakeBuiltins g_fakeBuiltins;

using Kind = BulletML_Node_Number::Kind;

class ExprCalc : public ::testing::Test {
protected:
    // Slot i holds 10*(i+1), so "$1" reads 10 and "$15" reads 150, and count covers every slot.
    // Object variable hp is 7.5, global g is 3, and dynamic d is bound to dynamicSix, whose text
    // "2*3" evaluates to 6.
    void SetUp() override {
        for (int i = 0; i < VecParam::kCapacity; ++i) parameters.values[i] = 10.0f * static_cast<float>(i + 1);
        parameters.count = VecParam::kCapacity;
        objectVariables[internName("hp")] = 7.5f;
        records.setGlobalVar(internName("g"), 3.0f);
        dynamicSix.setText("2*3");
        records.setDynamicVar(internName("d"), &dynamicSix);
    }

    ScopedPeer<BuiltinVariableTable> builtins{&g_fakeBuiltins};
    GameInfo records;
    // gameGlobal is declared after records, so records already exists when its address is handed
    // over.
    ScopedGlobal<GameInfo*> gameGlobal{g_gameInfo, &records};
    VecParam parameters;
    ObjectVariableMap objectVariables;
    BulletML_Node_Number dynamicSix;
};

// kRunning evaluates with the fixture's parameters and object variables; kNone passes nullptr for
// both, and the cases show those reads giving 0.
enum class Context { kRunning, kNone };

// The expected value is compared exactly, so a value computed in float precision is written as a
// float, e.g. 0.1f for "0.1".
struct Case {
    const char* text;
    Context context;
    Kind kind;
    double value;
};

TEST_F(ExprCalc, TextContextToKindAndValue) {
    // Worked cases: "1.2.3" stops at the second dot and reads 1.2f; "1 +2" stops at the blank and
    // reads 1; "$16*2+$15" is 0*2+150 = 150. For "1e10%7" the out-of-range conversion gives
    // INT_MIN, and -2147483648 % 7 = -2 because 7*306783378 = 2147483646.
    const Case cases[] = {
        // Literals: digits and "." with an optional leading "-".
        {"10", Context::kRunning, Kind::kLiteral, 10.0},
        {"1.5", Context::kRunning, Kind::kLiteral, 1.5},
        {"-2", Context::kRunning, Kind::kLiteral, -2.0},
        {"0.1", Context::kRunning, Kind::kLiteral, 0.1f},
        {"1.2.3", Context::kRunning, Kind::kLiteral, 1.2f},
        // Texts that only look like numbers are compiled.
        {"1e3", Context::kRunning, Kind::kCompiled, 1000.0},
        {"+1", Context::kRunning, Kind::kCompiled, 1.0},
        {"(1)", Context::kRunning, Kind::kCompiled, 1.0},
        // Precedence and associativity.
        {"1+2*3", Context::kRunning, Kind::kCompiled, 7.0},
        {"(1+2)*3", Context::kRunning, Kind::kCompiled, 9.0},
        {"8/2/2", Context::kRunning, Kind::kCompiled, 2.0},
        {"1-2-3", Context::kRunning, Kind::kCompiled, -4.0},
        {"2*3+4*5", Context::kRunning, Kind::kCompiled, 26.0},
        {"2*3%4", Context::kRunning, Kind::kCompiled, 2.0},
        {"-(2)", Context::kRunning, Kind::kCompiled, -2.0},
        {"--1", Context::kRunning, Kind::kCompiled, 1.0},
        {"-(-(2))", Context::kRunning, Kind::kCompiled, 2.0},
        {"1--2", Context::kRunning, Kind::kCompiled, 3.0},
        // Comparisons bind loosest, at most one.
        {"2*3-eq6", Context::kRunning, Kind::kCompiled, 1.0},
        {"10-2*3-eq4", Context::kRunning, Kind::kCompiled, 1.0},
        {"1+1-gt1", Context::kRunning, Kind::kCompiled, 1.0},
        {"1-gt2", Context::kRunning, Kind::kCompiled, 0.0},
        {"1-lt2", Context::kRunning, Kind::kCompiled, 1.0},
        {"2-lt1", Context::kRunning, Kind::kCompiled, 0.0},
        {"0.1-eq0.1", Context::kRunning, Kind::kCompiled, 1.0},
        {"1+2-eq3-eq0", Context::kRunning, Kind::kCompiled, 1.0},
        // Only a prefix has to match; the rest is ignored.
        {"1+2 x", Context::kRunning, Kind::kCompiled, 3.0},
        {"1 +2", Context::kRunning, Kind::kCompiled, 1.0},
        // A blank before a comparison ends the text there too.
        {"3 -gt1", Context::kRunning, Kind::kCompiled, 3.0},
        {"1+2)", Context::kRunning, Kind::kCompiled, 3.0},
        {"3*(1+2", Context::kRunning, Kind::kCompiled, 3.0},
        {"1+2*(3-4", Context::kRunning, Kind::kCompiled, 3.0},
        {"1-(2", Context::kRunning, Kind::kCompiled, 1.0},
        {"2@d", Context::kRunning, Kind::kCompiled, 2.0},
        // A text that fails as a whole reads as the last operand it completed.
        {"(1+2", Context::kRunning, Kind::kCompiled, 3.0},
        {"($1*2", Context::kRunning, Kind::kCompiled, 20.0},
        {"(1+(2", Context::kRunning, Kind::kCompiled, 2.0},
        {"(9-(1+2*3", Context::kRunning, Kind::kCompiled, 7.0},
        // A trailing dot ends a number without ending the expression.
        {"1.+2", Context::kRunning, Kind::kCompiled, 3.0},
        {"2.*$1", Context::kRunning, Kind::kCompiled, 20.0},
        {"1.e2", Context::kRunning, Kind::kCompiled, 100.0},
        {"3.-eq3", Context::kRunning, Kind::kCompiled, 1.0},
        {"1.+2 x", Context::kRunning, Kind::kCompiled, 3.0},
        // Each operation's result is rounded to float: 2^24 + 1 is not a float.
        {"16777216+1+1", Context::kRunning, Kind::kCompiled, 16777216.0},
        {"0.1+0.2", Context::kRunning, Kind::kCompiled, static_cast<float>(double(0.1f) + double(0.2f))},
        {"1/3", Context::kRunning, Kind::kCompiled, static_cast<float>(1.0 / 3.0)},
        {"1/0", Context::kRunning, Kind::kCompiled, INFINITY},
        // % on 32-bit integers truncated toward zero.
        {"7%3", Context::kRunning, Kind::kCompiled, 1.0},
        {"7.9%3.9", Context::kRunning, Kind::kCompiled, 1.0},
        {"-7%3", Context::kRunning, Kind::kCompiled, -1.0},
        {"7%0", Context::kRunning, Kind::kCompiled, 0.0},
        {"7%0.5", Context::kRunning, Kind::kCompiled, 0.0},
        {"-2147483648%-1", Context::kRunning, Kind::kCompiled, 0.0},
        {"1e10%7", Context::kRunning, Kind::kCompiled, -2.0},  // out of range: INT_MIN % 7
        // Parameters "$1".."$15"; outside the vector they read 0.
        {"$1", Context::kRunning, Kind::kParameter, 10.0},
        {"$15", Context::kRunning, Kind::kParameter, 150.0},
        {"$0", Context::kRunning, Kind::kParameter, 0.0},
        {"$16", Context::kRunning, Kind::kParameter, 0.0},
        {"$99999999999", Context::kRunning, Kind::kParameter, 0.0},
        {"$1+$2", Context::kRunning, Kind::kCompiled, 30.0},
        {"$0+1", Context::kRunning, Kind::kCompiled, 1.0},
        {"$16*2+$15", Context::kRunning, Kind::kCompiled, 150.0},
        {"-$1", Context::kRunning, Kind::kCompiled, -10.0},
        {"$1", Context::kNone, Kind::kParameter, 0.0},
        {"$1*2+1", Context::kNone, Kind::kCompiled, 1.0},
        // Object variables.
        {"$hp", Context::kRunning, Kind::kObjectVariable, 7.5},
        {"$hp*2", Context::kRunning, Kind::kCompiled, 15.0},
        {"$missing", Context::kRunning, Kind::kObjectVariable, 0.0},
        {"$1a", Context::kRunning, Kind::kObjectVariable, 0.0},
        {"$1a+0", Context::kRunning, Kind::kCompiled, 10.0},  // a leading digit makes a parameter
        {"$hp", Context::kNone, Kind::kObjectVariable, 0.0},
        {"$hp+1", Context::kNone, Kind::kCompiled, 1.0},
        // Built-in variables, the underscore part of the name.
        {"$_score", Context::kRunning, Kind::kBuiltinVariable, 1234.5},
        {"$_score+1", Context::kRunning, Kind::kCompiled, 1235.5},
        {"$_framenum", Context::kNone, Kind::kBuiltinVariable, 60.0},
        {"$_nosuch", Context::kRunning, Kind::kBuiltinVariable, 0.0},
        {"$_nosuch+1", Context::kRunning, Kind::kCompiled, 1.0},
        // Global variables: two underscores and a name.
        {"$__g", Context::kRunning, Kind::kGlobalVariable, 3.0},
        {"$__g*2", Context::kNone, Kind::kCompiled, 6.0},
        {"$__", Context::kRunning, Kind::kBuiltinVariable, 0.0},
        {"$__none", Context::kRunning, Kind::kGlobalVariable, 0.0},
        // Dynamic variables: a whole "@" text only.
        {"@d", Context::kRunning, Kind::kDynamicVariable, 6.0},
        {"@nobody", Context::kRunning, Kind::kDynamicVariable, 0.0},
    };
    // A fresh number per case, so no kind or compiled state carries over from the previous text.
    for (const Case& c : cases) {
        BulletML_Node_Number number;
        number.setText(c.text);
        EXPECT_EQ(number.getKind(), c.kind) << c.text;
        // The same context choice feeds both pointers, so a case never mixes real parameters with
        // missing object variables.
        const VecParam* params = c.context == Context::kRunning ? &parameters : nullptr;
        ObjectVariableMap* variables = c.context == Context::kRunning ? &objectVariables : nullptr;
        EXPECT_EQ(number.evaluate(params, variables), c.value) << c.text;
    }
}

TEST_F(ExprCalc, LiteralsPastTheRangeOfADouble) {
    // 400 nines overflow a double to infinity with the sign kept, and 400 zeros after the point
    // underflow to zero; "-0.…1" may give -0.0, which still equals 0.0.
    const std::pair<std::string, double> cases[] = {
        {std::string(400, '9'), INFINITY},
        {"-" + std::string(400, '9') + ".5", -INFINITY},
        {"0." + std::string(400, '0') + "1", 0.0},
        {"-0." + std::string(400, '0') + "1", 0.0},
    };
    for (const auto& [text, value] : cases) {
        BulletML_Node_Number number;
        number.setText(text);
        EXPECT_EQ(number.getKind(), Kind::kLiteral);
        // Only the first 12 characters are printed, so a failure message stays short.
        EXPECT_EQ(number.evaluate(nullptr, nullptr), value) << text.substr(0, 12);
    }
}

TEST_F(ExprCalc, DivisionOfZeroByZeroIsNotANumber) {
    BulletML_Node_Number number;
    number.setText("0/0");
    // NaN never compares equal, even to itself, so isnan is used instead of EXPECT_EQ.
    EXPECT_TRUE(std::isnan(number.evaluate(&parameters, &objectVariables)));
}

TEST_F(ExprCalc, ObjectVariablesReadThroughAnExpressionAreCreated) {
    BulletML_Node_Number number;
    number.setText("$fresh+1");
    // "fresh" is not in the map, so it reads 0 and the sum is 1, yet the read inserts the name, as
    // the count of 1 shows.
    EXPECT_EQ(number.evaluate(&parameters, &objectVariables), 1.0);
    EXPECT_EQ(objectVariables.count(internName("fresh")), 1u);
}

TEST_F(ExprCalc, WithoutGameRecordsGlobalAndDynamicVariablesReadZero) {
    // Set after SetUp, so the global g and dynamic d registered there can no longer be reached and
    // read 0; "$__g+1" gives 0+1.
    g_gameInfo = nullptr;
    const std::pair<const char*, double> cases[] = {{"$__g", 0.0}, {"@d", 0.0}, {"$__g+1", 1.0}};
    for (auto [text, value] : cases) {
        BulletML_Node_Number number;
        number.setText(text);
        EXPECT_EQ(number.evaluate(&parameters, &objectVariables), value) << text;
    }
}

TEST_F(ExprCalc, TokenListIsPostfixWithTheRootLast) {
    // Postfix layout: tokens 0..2 are the numbers 1, 2, 3, token 3 multiplies 1 and 2, token 4
    // adds 0 and 3. Operators name their operands by index, and the root is last.
    std::vector<CalcToken> tokens = StringCalc::parse("1+2*3");
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[4].type, CalcTokenType::kAdd);
    EXPECT_EQ(tokens[4].left, 0u);
    EXPECT_EQ(tokens[4].right, 3u);
    EXPECT_EQ(tokens[3].type, CalcTokenType::kMultiply);
    EXPECT_EQ(tokens[3].left, 1u);
    EXPECT_EQ(tokens[3].right, 2u);
    // Negation multiplies by a number token of -1.
    tokens = StringCalc::parse("-$1");
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].type, CalcTokenType::kParameter);
    EXPECT_EQ(tokens[1].value, -1.0f);
    EXPECT_EQ(tokens[2].type, CalcTokenType::kMultiply);
    // "@" has no place in a compiled expression.
    EXPECT_TRUE(StringCalc::parse("@d").empty());
    EXPECT_TRUE(StringCalc::parse("abc").empty());
}

TEST_F(ExprCalc, ListsLongerThan256TokensKeepTheirStructure) {
    std::string text = "1";
    // Even i appends "+2*1" 100 times and odd i appends "-1" 99 times: 1 + 200 - 99 = 102, in 1 +
    // 400 + 198 = 599 tokens.
    for (int i = 0; i < 199; ++i) text += (i % 2 == 0) ? "+2*1" : "-1";
    // 1 + 100 x 2 - 99 x 1
    BulletML_Node_Number number;
    number.setText(text);
    EXPECT_GT(StringCalc::parse(text).size(), 256u);
    EXPECT_EQ(number.evaluate(&parameters, &objectVariables), 102.0);

    std::string nested = "1";
    // Each of the 150 levels computes 2 - 1 = 1, so the result checks deep nesting rather than
    // arithmetic.
    for (int i = 0; i < 150; ++i) nested = "(2-" + nested + ")";
    BulletML_Node_Number deep;
    deep.setText(nested);
    EXPECT_EQ(deep.evaluate(&parameters, &objectVariables), 1.0);  // 150 even: back to 1
}

TEST_F(ExprCalc, TextsAreCompiledOncePerDistinctText) {
    // The manager keys compiled numbers by text, so both calls return one node; with no context
    // "$__g*4" is 3*4 = 12, since a global read needs no parameters.
    auto& registry = BulletML_Node_Number_Manager::instance();
    BulletML_Node_Number* first = registry.get("$__g*4");
    BulletML_Node_Number* again = registry.get("$__g*4");
    EXPECT_EQ(first, again);
    ASSERT_NE(first->getCompiled(), nullptr);
    EXPECT_EQ(first->evaluate(nullptr, nullptr), 12.0);
}

TEST_F(ExprCalc, DynamicVariablesChainAndCyclesReadZeroLoggedOnce) {
    // LoggedTest collects the log lines written while it lives.
    LoggedTest logged;
    BulletML_Node_Number toB, toA, toSelf, chained;
    toB.setText("@cycleb");
    toA.setText("@cyclea");
    toSelf.setText("@selfbound");
    chained.setText("@d");
    // cyclea and cycleb point at each other, selfbound points at itself, and chain reaches d,
    // which yields 6.
    records.setDynamicVar(internName("cyclea"), &toB);
    records.setDynamicVar(internName("cycleb"), &toA);
    records.setDynamicVar(internName("selfbound"), &toSelf);
    records.setDynamicVar(internName("chain"), &chained);

    EXPECT_EQ(records.resolveVar(internName("chain")), 6.0);
    EXPECT_EQ(records.resolveVar(internName("cyclea")), 0.0);
    // Read twice, cyclea gives 0 both times, yet only one line mentioning "@cycle" may be logged,
    // as counted below.
    EXPECT_EQ(records.resolveVar(internName("cyclea")), 0.0);
    EXPECT_EQ(records.resolveVar(internName("selfbound")), 0.0);
    int cycleLines = 0;
    for (const std::string& line : logged.logLines()) {
        if (line.find("@cycle") != std::string::npos) ++cycleLines;
    }
    EXPECT_EQ(cycleLines, 1);
    EXPECT_TRUE(logged.logContains("動的変数 @selfbound の参照が循環しているか深すぎるため、0 として読みます"));
    // A bound expression reads its parameters and object variables as 0.
    BulletML_Node_Number usesContext;
    usesContext.setText("$1+$hp+1");
    records.setDynamicVar(internName("ctx"), &usesContext);
    // Inside a bound expression "$1" and "$hp" read 0, so "$1+$hp+1" is 0+0+1.
    EXPECT_EQ(records.resolveVar(internName("ctx")), 1.0);
}

class ExprCalcFatal : public ExprCalc {
protected:
    // The base SetUp runs first so every member is set; the "fast" style forks the child from this
    // process, so the death test body sees the state prepared here.
    void SetUp() override {
        ExprCalc::SetUp();
        // The fatal path releases every manager: the records here are not the
        // program's.
        g_gameInfo = nullptr;
        GTEST_FLAG_SET(death_test_style, "fast");
    }
};

TEST_F(ExprCalcFatal, TextWithoutTokensIsLoggedAndEndsTheProgram) {
    // No tokens come from letters, a leading blank, "@" inside a larger expression, a lone "$", a
    // lone "(", or 100000 opening brackets before "1".
    const std::string texts[] = {"abc", " 1", "@d+1", "$", "(", std::string(100000, '(') + "1"};
    for (const std::string& text : texts) {
        LoggedTest logged;
        // The child marks itself as the main thread before setText, which must exit with code 1;
        // the empty pattern accepts any stderr.
        EXPECT_EXIT(
            {
                markMainThread();
                BulletML_Node_Number number;
                number.setText(text);
            },
            ::testing::ExitedWithCode(1), "")
            << text.substr(0, 10);
        // The log read after the child exits starts with a blank line, a row of asterisks, the
        // message naming the text, and another blank line; the release message follows later.
        std::vector<std::string> lines = logged.logLines();
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0], "");
        EXPECT_EQ(lines[1], "*****************************************************");
        EXPECT_EQ(lines[2], "不正な式が見つかりました " + text);
        EXPECT_EQ(lines[3], "");
        EXPECT_TRUE(logged.logContains("開放処理が終了しました"));
    }
}

// Loader threads compile while the main thread evaluates what was compiled.
TEST(ExprCalcThreads, CompilingOnTwoThreadsWhileAThirdEvaluates) {
    BulletML_Node_Number shared;
    // With $1 = 1, (1+1)*2 = 4, and the comparison with 4 gives 1.0.
    shared.setText("($1+1)*2-eq4");
    VecParam parameters;
    parameters.values[0] = 1.0f;
    // Each thread compiles 200 texts with its own counter, so no counter is written by two
    // threads; with nullptr parameters "$3" reads 0 and each text gives 2n + 1.
    auto compileMany = [](int base, int* wrong) {
        for (int i = 0; i < 200; ++i) {
            std::string text = std::to_string(base + i) + "*2+(1-$3)";
            BulletML_Node_Number number;
            number.setText(text);
            if (number.evaluate(nullptr, nullptr) != (base + i) * 2 + 1) ++*wrong;
        }
    };
    int wrongA = 0, wrongB = 0, wrongMain = 0;
    std::thread a(compileMany, 1000, &wrongA);
    std::thread b(compileMany, 5000, &wrongB);
    // The main thread evaluates the shared number 2000 times while both threads compile.
    for (int i = 0; i < 2000; ++i) {
        if (shared.evaluate(&parameters, nullptr) != 1.0) ++wrongMain;
    }
    a.join();
    b.join();
    EXPECT_EQ(wrongA, 0);
    EXPECT_EQ(wrongB, 0);
    EXPECT_EQ(wrongMain, 0);
}

}  // namespace
