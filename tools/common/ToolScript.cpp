/*
 * Reads a script file through the bounded reader, parses it into a counting handler, and turns an
 * unread file, a parse that stopped early or a file with no element into one failure line. The
 * handler's count is taken before and after the parse, so a handler shared by several files
 * reports only this file's elements.
 */
#include "ToolScript.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/Text.h"
#include "services/CHC_Mem_ii.h"
#include "ToolInput.h"

int ToolScriptHandler::startElement(const TagRecord& tag, const XmlAttributeMap& attributes) {
    ++elements_;
    return BoostContentHandler::startElement(tag, attributes);
}

std::size_t toolScriptBound() { return CHC_Mem_ii::kOutputCapacity; }

ToolScriptParse parseToolScript(const std::string& path, ToolScriptHandler& handler) {
    ToolScriptParse parse;
    const std::optional<std::vector<std::uint8_t>> bytes = tool_input::read(path, toolScriptBound(), parse.failure);
    if (!bytes) return parse;
    parse.read = true;
    // A later file that gives nothing shows 0 even when an earlier file into the same handler gave
    // elements.
    const std::size_t before = handler.elements();
    parse.result = parseXml(text::widen(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())),
                            handler, std::filesystem::path(path).filename().string());
    parse.elements = handler.elements() - before;
    if (!parse.result.complete) {
        parse.failure = path + ": not XML from offset " + std::to_string(parse.result.stopOffset) + " on" +
                        (parse.result.tooDeep ? " (elements nested deeper than " + std::to_string(kMaxElementDepth) + ")"
                                              : "") +
                        ": the parse stopped there and the engine keeps only what came before";
    } else if (parse.elements == 0) {
        parse.failure = path + ": holds no XML element (" + (bytes->empty() ? "the file is empty" : "no script") + ")";
    }
    return parse;
}
