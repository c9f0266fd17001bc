// vorly-scriptrun <file>... [--frames N] [--label L] [--param I=VALUE]... [--at X,Y] [--player X,Y]
//                 [--trace] [--var NAME=VALUE]... [--since-miss N] [--log]
//
// Runs loose script files (read from disk, not through the archive) on a
// plain object for N object steps, headless: no window, no device. The files
// make one document, as the files a scene loads together with consecutive
// "exefile" lines do (a stage and the scenery it refers to); a reference to a
// label none of them holds is refused before the run, as the game reset would
// end the game, with a line naming the label and the files read. The
// emitter is made as the game reset makes its root object, at --at (default
// 320,100), with its main runtime at the "action" labelled L (default "top");
// a player object without a script stands at --player (default 320,400).
// --param I=VALUE gives the action its parameter $I (1 to 15), as an
// "actionref" with "param" lines would; an action that reads a parameter it
// is not given is refused with a line naming the missing ones.
// --var sets a game variable before the first frame ("deathnobulletframe",
// "grank" as a game-wide variable is set with --var __grank=...).
// --since-miss N plays as if the player's last miss was N frames before the
// first frame (the count goes up by one a frame); without it no miss counts.
//
// With --trace every execute of the emitter's main runtime prints
//
//   t <frame> <element> <result>
//
// (frames from 1). After each frame's object step every live bullet prints,
// in the bullet list's order,
//
//   b <frame> <id> <x> <y> <direction> <speed>
//
// id being the bullet's tag in the bullet list (from 1), x and y its centre,
// floats in the shortest form that reads back to the same float.
// The engine's log stays out of the output (--log or -v: its lines on
// standard error as "log: <line>"); a failure ends with one line naming it.
// Exit status: 0 after N frames; 1 when a file cannot be read, gives no
// element or is not XML to its end, a label or a parameter is missing, or
// through the program's fatal path; 2 on a usage error.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "objects/BulletObjectAllocator.h"
#include "objects/BulletObjectManager.h"
#include "platform/Text.h"
#include "records/GameInfo.h"
#include "runtime/BMLRuntimeAllocator.h"
#include "runtime/ExBulletML_Runtime.h"
#include "script/BulletML_Node.h"
#include "script/BulletML_Node_Manager.h"
#include "script/BulletML_Node_Number.h"
#include "script/ElementId.h"
#include "script/RefTargets.h"
#include "script/VecParam.h"
#include "script/XMLHandler_ii.h"
#include "services/FrameCounter.h"
#include "services/Managers.h"
#include "ToolRun.h"
#include "ToolScript.h"

namespace {

struct Options {
    std::vector<std::string> files;
    long frames = 600;
    std::string label = "top";
    float atX = 320.0f, atY = 100.0f;
    float playerX = 320.0f, playerY = 400.0f;
    bool trace = false;
    long sinceMiss = -1;
    std::vector<std::pair<std::string, float>> vars;
    // The action's parameters: $I is params[I - 1]; given[I - 1] says it was set.
    VecParam params;
    bool given[VecParam::kCapacity] = {};
};

bool parseParam(const char* text, Options& options) {
    char* end = nullptr;
    const long index = std::strtol(text, &end, 10);
    if (end == text || *end != '=' || index < 1 || index > VecParam::kCapacity) return false;
    const char* value = end + 1;
    const double number = std::strtod(value, &end);
    if (end == value || *end != '\0') return false;
    const std::size_t at = static_cast<std::size_t>(index - 1);
    options.params.values[at] = static_cast<float>(number);
    options.given[at] = true;
    options.params.count = std::max<std::uint32_t>(options.params.count, static_cast<std::uint32_t>(index));
    return true;
}

bool parseVar(const char* text, Options& options) {
    const char* equals = std::strchr(text, '=');
    if (!equals || equals == text) return false;
    char* end = nullptr;
    double value = std::strtod(equals + 1, &end);
    if (end == equals + 1 || *end != '\0') return false;
    options.vars.emplace_back(std::string(text, equals), static_cast<float>(value));
    return true;
}

bool parsePair(const char* text, float& x, float& y) {
    char* end = nullptr;
    double first = std::strtod(text, &end);
    if (end == text || *end != ',') return false;
    const char* second = end + 1;
    double value = std::strtod(second, &end);
    if (end == second || *end != '\0') return false;
    x = static_cast<float>(first);
    y = static_cast<float>(value);
    return true;
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--trace") {
            options.trace = true;
        } else if (arg == "--frames" && hasValue) {
            char* end = nullptr;
            options.frames = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || options.frames < 0) return false;
        } else if (arg == "--var" && hasValue) {
            if (!parseVar(argv[++i], options)) return false;
        } else if (arg == "--since-miss" && hasValue) {
            char* end = nullptr;
            options.sinceMiss = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || options.sinceMiss < 0) return false;
        } else if (arg == "--label" && hasValue) {
            options.label = argv[++i];
        } else if (arg == "--param" && hasValue) {
            if (!parseParam(argv[++i], options)) return false;
        } else if (arg == "--at" && hasValue) {
            if (!parsePair(argv[++i], options.atX, options.atY)) return false;
        } else if (arg == "--player" && hasValue) {
            if (!parsePair(argv[++i], options.playerX, options.playerY)) return false;
        } else if (!arg.empty() && arg[0] != '-') {
            options.files.push_back(arg);
        } else {
            return false;
        }
    }
    return !options.files.empty();
}

// Notes each parameter index I that "$I" in `number` names.
void noteParams(const BulletML_Node_Number* number, std::set<int>& used) {
    if (!number) return;
    const std::string text = nameText(number->getText());
    for (std::size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + 1)) {
        int index = 0;
        std::size_t digit = at + 1;
        for (; digit < text.size() && std::isdigit(static_cast<unsigned char>(text[digit])); ++digit)
            index = std::min(index * 10 + (text[digit] - '0'), 1000);
        if (digit > at + 1) used.insert(index);
    }
}

// The parameters the action at `start` reads: its numbers and those of the
// elements under it, but not those of a referenced element, which reads the
// reference's own "param" lines (whose numbers count).
std::set<int> paramsRead(const BulletML_Node* start) {
    std::set<int> used;
    std::vector<const BulletML_Node*> stack{start};
    std::set<const BulletML_Node*> seen;
    while (!stack.empty()) {
        const BulletML_Node* node = stack.back();
        stack.pop_back();
        if (!seen.insert(node).second) continue;
        for (const auto& [id, number] : node->children()) noteParams(number, used);
        for (std::uint32_t i = 0; i < node->getParamCount(); ++i) noteParams(node->getParam(i), used);
        noteParams(node->getValue(), used);
        if (refTargetOf(node->getCode()) != kNone) continue;
        for (std::uint32_t i = 0; i < node->getChildCount(); ++i) stack.push_back(node->getChildNode(i));
    }
    return used;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
    return text;
}

// The first reference whose label no file holds, as a failure line; "" when
// every reference finds its element.
std::string missingReference(BulletML_Node_Manager& document, const std::vector<std::string>& files) {
    document.setQuietLookup(true);
    std::string missing;
    for (BulletML_Node* node : document.nodes()) {
        const std::int32_t target = refTargetOf(node->getCode());
        if (target == kNone || document.findLabel(target, node->getLabel())) continue;
        missing = "label \"" + text::cp932ToUtf8(text::narrow(wideNameText(node->getLabel()))) + "\" (" +
                  std::string(ElementIdTable::instance().elementName(target)) + ") is in none of the scripts read (" +
                  joined(files) + "); give the scripts the scene loads with them too";
        break;
    }
    document.setQuietLookup(false);
    return missing;
}

long g_frame = 0;

void traceExecute(void*, const ExBulletML_Runtime*, std::int32_t code, std::int32_t result) {
    std::string_view name = ElementIdTable::instance().elementName(code);
    std::printf("t %ld %.*s %d\n", g_frame, static_cast<int>(name.size()), name.data(), result);
}

// Appends a float in its shortest exact form and a separator.
char* putFloat(char* at, char* end, float value, char separator) {
    at = std::to_chars(at, end, value).ptr;
    *at++ = separator;
    return at;
}

void printBullets(BulletObjectManager& manager, long frame) {
    IntBulletObjectManager* bullets = manager.getBulletManager();
    for (BulletObject* bullet = bullets->front(); bullet; bullet = IntBulletObjectManager::next(bullet)) {
        if (bullet->getState() != 0) continue;
        char line[160];
        char* const end = line + sizeof(line) - 2;
        int head = std::snprintf(line, sizeof(line), "b %ld %u ", frame, bullet->getTag());
        char* at = line + head;
        at = putFloat(at, end, bullet->getX(), ' ');
        at = putFloat(at, end, bullet->getY(), ' ');
        at = putFloat(at, end, bullet->getDirection(), ' ');
        at = putFloat(at, end, bullet->getSpeed(), '\n');
        std::fwrite(line, 1, static_cast<std::size_t>(at - line), stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The fatal path ends the run with its log line as the cause.
    ToolRun tool("vorly-scriptrun", argc, argv);
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s <script file>... [--frames N] [--label L] [--param I=VALUE]... [--at X,Y] "
                     "[--player X,Y] [--trace] [--var NAME=VALUE]... [--since-miss N] [--log]\n",
                     argv[0]);
        return 2;
    }
    // One document from every file, in order, as consecutive loads make it.
    // A file that cannot be read, gives no element or is not XML to its end
    // is refused before the run: running the part the engine would keep
    // would show a script other than the one given.
    static ToolScriptHandler handler;
    for (const std::string& file : options.files) {
        if (const ToolScriptParse parse = parseToolScript(file, handler); !parse.failure.empty())
            return tool.fail(parse.failure);
    }
    BulletML_Node_Manager* document = handler.getHandler()->getDocument();
    if (!document) return tool.fail(joined(options.files) + " holds no script");
    if (const std::string missing = missingReference(*document, options.files); !missing.empty())
        return tool.fail(missing);
    document->linkRefs();
    NameHandle label = WideNamePool::instance().findOrInsert(text::widen(options.label));
    document->setQuietLookup(true);
    BulletML_Node* start = document->findLabel(kAction, label);
    document->setQuietLookup(false);
    if (!start) return tool.fail("no action labelled \"" + options.label + "\" in " + joined(options.files));
    std::vector<std::string> notGiven;
    for (int index : paramsRead(start)) {
        if (index < 1 || index > VecParam::kCapacity || !options.given[index - 1])
            notGiven.push_back("$" + std::to_string(index));
    }
    if (!notGiven.empty()) {
        return tool.fail("action \"" + options.label + "\" reads " + joined(notGiven) +
                        ", not given: give each as --param I=VALUE");
    }
    ExBulletML_Runtime::setDocument(document);
    // Game variables (and the play field's bounds) as scripts read them.
    g_gameInfo = new GameInfo();
    for (const auto& [name, value] : options.vars) {
        // Two leading underscores name a game-wide variable, as in expressions.
        if (name.size() > 2 && name.compare(0, 2, "__") == 0) {
            g_gameInfo->setGlobalVar(internName(name.substr(2)), value);
        } else {
            g_gameInfo->setVar(internName(name), value);
        }
    }
    if (options.sinceMiss >= 0) {
        g_frameCounter = new FrameCounter();
        g_frameCounter->resetMissFrames();
        for (long i = 0; i < options.sinceMiss; ++i) g_frameCounter->tickMissFrames();
    }
    BMLRuntimeAllocator::instance().prefill();
    BulletObjectAllocator::instance().fill();
    g_bulletObjectManager = new BulletObjectManager();
    BulletObjectManager& manager = *g_bulletObjectManager;

    // The player: an object without a script.
    BulletObject* player = manager.createPlainObject();
    BulletObject* emitter = manager.createPlainObject();
    if (!player || !emitter) return tool.fail("no object");
    player->setKind(object_kind::kPlayer);
    player->setX(options.playerX);
    player->setY(options.playerY);
    player->setSpeed(0.0f);
    manager.setPlayer(player);

    // The emitter, as the game reset makes its root object.
    emitter->setX(options.atX);
    emitter->setY(options.atY);
    emitter->setActive(0);
    emitter->setSpeed(0.0f);
    emitter->applyImageBounds(2);
    emitter->setEdgeBoundsMax(2000.0f, 2000.0f);
    emitter->setEdgeBoundsMin(-2000.0f, -2000.0f);
    ExBulletML_Runtime* runtime = manager.getRuntime();
    if (!runtime) return tool.fail("no runtime");
    if (options.label == "top") runtime->setupTop();
    else runtime->setupByLabel(kAction, label);
    *runtime->getParams() = options.params;
    if (options.trace) runtime->setExecuteObserver(&traceExecute, nullptr);
    emitter->setMainRuntime(runtime);
    emitter->setRuntimeActive(1);

    for (g_frame = 1; g_frame <= options.frames; ++g_frame) {
        manager.resetEnemyCountCache();
        manager.execBullet();
        printBullets(manager, g_frame);
        if (g_frameCounter) g_frameCounter->tickMissFrames();
    }

    delete g_bulletObjectManager;
    g_bulletObjectManager = nullptr;
    BulletObjectAllocator::instance().freeBlocks();
    delete g_frameCounter;
    g_frameCounter = nullptr;
    delete g_gameInfo;
    g_gameInfo = nullptr;
    return tool.finish(0);
}
